/*
 * Keeps the given window id and holds back no native event.
 */
#include "ui/toolkit/qvshortcuts.h"

QVShortCuts::QVShortCuts(unsigned long long winId)
    : QObject(nullptr)
    , windowId(winId)
{
}

bool QVShortCuts::nativeEventFilter(const QByteArray &, void *, long *)
{
    return false;
}
