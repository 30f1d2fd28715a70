#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

// Hook for system-wide hot keys. None is registered on this platform, so the
// filter lets every native event through and the signal never fires.
class QVShortCuts : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit QVShortCuts(unsigned long long winId);

    void registerShortCut() {}
    void unRegisterShortCut() {}
    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

    unsigned long long windowId;

signals:
    void signaleKeysPressed(int id);
};
