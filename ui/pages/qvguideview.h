#pragma once

#include <QGraphicsView>

// The transparent, frameless view that shows the start-up guide over the main
// window.
class QVGuideView : public QGraphicsView
{
    Q_OBJECT
public:
    QVGuideView(int w, int h, QWidget *parent = nullptr);

    // Fixes the view at w by h.
    void resize(int w, int h);

public slots:
    void toBegin();
};
