#pragma once

#include <QGraphicsScene>

class QKeyEvent;

// The receiver's waiting page.
//
// Stand-in: it holds no item yet and draws nothing but the background brush
// the main window gives it. It offers the interface the main window uses; with
// no switch to focus, the key focus passes straight on.
class QVWaitingScene : public QGraphicsScene
{
    Q_OBJECT
public:
    QVWaitingScene(int w, int h);

    void resize(int w, int h);
    void setDeviceName(const QString &name);
    void updateAllowBtnStatue(bool checked);
    void retranslateUi();
    void myKeyReleaseEvent(QKeyEvent *event);

public slots:
    void stopAnimation();
    void startAnimation();
    void slotReflushIp();
    void onAllowFoundItemStatueChanged(bool bChecked);

signals:
    void allowFoundStatuechanged(bool bChecked);
    void clickedFunc(int nFunc);
    void signalPreWidgetFocus(QKeyEvent *event);
    void signalNextWidgetFocus(QKeyEvent *event);
};
