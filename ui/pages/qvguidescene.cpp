/*
 * The timer starts in the constructor and is tied to this scene, so deleting the scene early
 * cancels guideOver().
 */
#include "ui/pages/qvguidescene.h"

#include <QTimer>

QVGuideScene::QVGuideScene(QObject *parent)
    : QGraphicsScene(parent)
{
    QTimer::singleShot(2000, this, &QVGuideScene::guideOver);
}

void QVGuideScene::resize(int w, int h)
{
    setSceneRect(0, 0, w, h);
    resizeChildren();
}

void QVGuideScene::resizeChildren() {}

void QVGuideScene::myKeyReleaseEvent(QKeyEvent *) {}
