/*
 * Measures the primary screen in device pixels at construction and derives the scale factors
 * against the 1920 x 1080 design size from that one reading, so later screen changes do not alter
 * them. Without a screen the rectangle is null and the factors become 0. The static helpers need
 * no instance.
 */
#include "viewer/uiutil.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

const double designWidth = 1920.0;
const double designHeight = 1080.0;
UIUtil *uu = nullptr;

UIUtil::UIUtil(QObject *parent) : QObject(parent), screenRect(getScreenRect(-1))
{
    const double w = screenRect.width();
    const double h = screenRect.height();
    scaleX = w / designWidth;
    scaleY = h / designHeight;
    // Whole-number quotient of the screen's sides; no screen gives 0.
    const int quotient = screenRect.height() > 0 ? screenRect.width() / screenRect.height() : 0;
    cuttedScale = quotient > designWidth / designHeight ? w / designWidth : h / designHeight;
    noCutScale = designWidth / designHeight > quotient ? h / designHeight : w / designWidth;
}

QRect UIUtil::getScreenRect(int screen)
{
    QScreen *s = nullptr;
    if (screen < 0)
        s = QGuiApplication::primaryScreen();
    else if (screen < QGuiApplication::screens().size())
        s = QGuiApplication::screens().at(screen);
    if (!s)
        return QRect();
    const QRect g = s->geometry();
    const double ratio = s->devicePixelRatio();
    // 1280 x 720 at ratio 1.5 gives 1920 x 1080; the top-left is not scaled.
    return QRect(g.topLeft(), QSize(int(std::lround(g.width() * ratio)), int(std::lround(g.height() * ratio))));
}

QRect UIUtil::getCenterRect(QRect r, int w, int h, bool relative)
{
    // Negative when w exceeds r's width: 800 against 1000 gives -100, an equal overhang on both
    // sides.
    int left = int((r.width() - w) * 0.5);
    int top = int((r.height() - h) * 0.5);
    if (!relative) {
        left += r.left();
        top += r.top();
    }
    return QRect(left, top, w, h);
}

QSize UIUtil::swapSize(QSize &size)
{
    return QSize(size.height(), size.width());
}
