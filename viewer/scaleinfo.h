#pragma once

#include <QRect>

// The mapping between the remote screen (source) and the widget (target).
struct ScaleInfo {
    QRect source;
    QRect target;
    double scaleX = 1.0;
    double scaleY = 1.0;

    // Factors in single precision, as the pointer mapping expects; a
    // dimension without a source size keeps its factor.
    void calcScale()
    {
        if (source.width() > 0)
            scaleX = float(target.width()) / float(source.width());
        if (source.height() > 0)
            scaleY = float(target.height()) / float(source.height());
    }
    void setScale(double x, double y)
    {
        scaleX = x;
        scaleY = y;
    }
};
