/*
 * Shows a graphics scene in a transparent, borderless view of fixed size without scroll bars, and
 * signals when it is shown or hidden.
 */
#include "ui/main/qvbaseview.h"

QVBaseView::QVBaseView(int w, int h, QWidget *parent)
    : QGraphicsView(parent)
{
    setFixedSize(w, h);
    setStyleSheet(QStringLiteral("background: transparent;border:0px"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
}

void QVBaseView::resize(int w, int h)
{
    // Must come first: the old fixed size would otherwise clamp the resize below.
    setFixedSize(w, h);
    QWidget::resize(QSize(w, h));
}

void QVBaseView::enterEvent(QEvent *event)
{
    QGraphicsView::enterEvent(event);
}

void QVBaseView::leaveEvent(QEvent *event)
{
    QGraphicsView::leaveEvent(event);
}

void QVBaseView::showEvent(QShowEvent *event)
{
    // Emitted before the base handling, so directly connected slots run first.
    emit signalShow();
    QGraphicsView::showEvent(event);
}

void QVBaseView::hideEvent(QHideEvent *event)
{
    emit signalHide();
    QGraphicsView::hideEvent(event);
}
