#include "ui/main/qvwaitingscene.h"

#include <QKeyEvent>

QVWaitingScene::QVWaitingScene(int w, int h)
{
    setSceneRect(0, 0, w, h);
}

void QVWaitingScene::resize(int w, int h)
{
    setSceneRect(0, 0, w, h);
}

void QVWaitingScene::setDeviceName(const QString &) {}

void QVWaitingScene::updateAllowBtnStatue(bool) {}

void QVWaitingScene::retranslateUi() {}

void QVWaitingScene::myKeyReleaseEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        emit signalPreWidgetFocus(event);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        emit signalNextWidgetFocus(event);
        break;
    default:
        break;
    }
}

void QVWaitingScene::stopAnimation() {}

void QVWaitingScene::startAnimation() {}

void QVWaitingScene::slotReflushIp() {}

void QVWaitingScene::onAllowFoundItemStatueChanged(bool bChecked)
{
    emit allowFoundStatuechanged(bChecked);
}
