/*
 * Sets up a frameless, fixed-size view without scroll bars and passes its window events on.
 * Resizing and showing become signals, while a close request goes to the scene.
 */
#include "ui/main/qvviewerview.h"

#include "ui/main/qvviewerscene.h"

#include <QCloseEvent>

QVViewerView::QVViewerView(int w, int h, QWidget *parent)
    : QGraphicsView(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setFixedSize(w, h);
    setStyleSheet(QStringLiteral("background: transparent;border:0px"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    // The scene paints every pixel of the window (its ground and the
    // picture): the viewport's own ground would only be painted over.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
}

// QWidget::resize() is not virtual, so only a call made through this class emits sizeChanged; the
// fixed size is already updated by then.
void QVViewerView::resize(int w, int h)
{
    setFixedSize(w, h);
    emit sizeChanged(w, h);
    QWidget::resize(w, h);
}

void QVViewerView::keyPressEvent(QKeyEvent *event)
{
    QGraphicsView::keyPressEvent(event);
}

void QVViewerView::showEvent(QShowEvent *event)
{
    emit startTimer();
    QGraphicsView::showEvent(event);
}

void QVViewerView::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open; the scene's close handler takes over from here.
    event->ignore();
    if (auto *viewerScene = qobject_cast<QVViewerScene *>(scene()))
        viewerScene->onCloseRotationBtn(QString());
}
