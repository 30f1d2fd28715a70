#pragma once

#include <QGraphicsView>

// A fixed-size, transparent, borderless view without scroll bars: the page
// view below the title bar and the full-window waiting view.
class QVBaseView : public QGraphicsView
{
    Q_OBJECT
public:
    QVBaseView(int w, int h, QWidget *parent = nullptr);

    using QGraphicsView::resize;

public slots:
    // Fixes the size as well, so that layouts cannot grow the view.
    void resize(int w, int h);

signals:
    void signalShow();
    void signalHide();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};
