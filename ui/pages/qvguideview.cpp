/*
 * Shows a scene in a transparent, borderless view of fixed size, so a new size must go through
 * setFixedSize() to take effect.
 */
#include "ui/pages/qvguideview.h"

QVGuideView::QVGuideView(int w, int h, QWidget *parent)
    : QGraphicsView(parent)
{
    setStyleSheet(QStringLiteral("background: rgba(0,0,0,0);border:0px"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedSize(w, h);
}

void QVGuideView::resize(int w, int h)
{
    setFixedSize(w, h);
    QWidget::resize(w, h);
}

void QVGuideView::toBegin()
{
    hide();
}
