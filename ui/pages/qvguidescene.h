#pragma once

#include <QGraphicsScene>

class QKeyEvent;

// The start-up guide: a splash that ends with guideOver() two seconds after
// the scene is built.
//
// Stand-in: it draws nothing and only keeps that timing.
class QVGuideScene : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit QVGuideScene(QObject *parent = nullptr);

    void resize(int w, int h);
    void resizeChildren();
    void myKeyReleaseEvent(QKeyEvent *event);

signals:
    void endPress();
    void guideOver();
};
