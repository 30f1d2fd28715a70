#pragma once
// The primary screen measured once in device pixels, scale factors against
// the design size, and the rectangle helper that centres a new viewer.

#include <QObject>
#include <QRect>
#include <QSize>

extern const double designWidth;
extern const double designHeight;

class UIUtil;
// The one instance, created by the coordinator; null until then, never freed.
extern UIUtil *uu;

class UIUtil : public QObject
{
    Q_OBJECT
public:
    explicit UIUtil(QObject *parent = nullptr);

    // The geometry of screen `screen` (-1: the primary one) with its size in
    // device pixels; null when there is no such screen.
    static QRect getScreenRect(int screen);
    // A w x h rectangle centred in r; r's top-left is added unless relative.
    static QRect getCenterRect(QRect r, int w, int h, bool relative);
    static QSize swapSize(QSize &size);

    QRect screenRect;
    double scaleX = 1.0;
    double scaleY = 1.0;
    double cuttedScale = 1.0;
    double noCutScale = 1.0;
};
