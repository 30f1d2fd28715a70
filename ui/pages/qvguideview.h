#pragma once

#include <QGraphicsView>

// The view of the start-up guide.
//
// Stand-in: a transparent view of the guide scene; the guide itself comes with
// the secondary pages.
class QVGuideView : public QGraphicsView
{
    Q_OBJECT
public:
    QVGuideView(int w, int h, QWidget *parent = nullptr);

    void resize(int w, int h);

public slots:
    void toBegin();
};
