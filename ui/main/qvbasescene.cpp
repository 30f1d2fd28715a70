#include "ui/main/qvbasescene.h"

#include <QKeyEvent>

QVBaseScene::QVBaseScene(int w, int h)
{
    setSceneRect(0, 0, w, h);
}

void QVBaseScene::addSenderItem(DeviceInfo *)
{
    update();
}

void QVBaseScene::removeSenderItem(DeviceInfo *)
{
    update();
}

void QVBaseScene::updateSenderItem(DeviceInfo *)
{
    update();
}

void QVBaseScene::stopAllProjection() {}

void QVBaseScene::resize(int w, int h)
{
    setSceneRect(0, 0, w, h);
}

void QVBaseScene::retranslateUi() {}

void QVBaseScene::needUpdate(int) {}

void QVBaseScene::showSettingView() {}

void QVBaseScene::showSenderView() {}

void QVBaseScene::setSettingUI(Func_Type, bool) {}

void QVBaseScene::myKeyReleaseEvent(QKeyEvent *event)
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

void QVBaseScene::onUpdateActivate() {}

void QVBaseScene::onBackActivate()
{
    emit signalBackToSettingPagePrePage();
}
