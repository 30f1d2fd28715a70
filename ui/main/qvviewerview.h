#pragma once

#include <QGraphicsView>

// The borderless full-screen window in which a received projection is shown.
class QVViewerView : public QGraphicsView
{
    Q_OBJECT
public:
    QVViewerView(int w, int h, QWidget *parent = nullptr);

    void resize(int w, int h);

signals:
    void sizeChanged(int w, int h);
    void startTimer();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // A window-manager close asks to end the projection instead of hiding
    // the picture while the stream runs on.
    void closeEvent(QCloseEvent *event) override;
};
