#pragma once
// Base window of the viewer: follows orientation changes of the primary
// screen (debounced), swallows key presses a subclass leaves, and carries
// one pointer of caller data.

#include <QSize>
#include <QWidget>

class QTimer;

class UIBaseWidget : public QWidget
{
    Q_OBJECT
public:
    explicit UIBaseWidget(QWidget *parent = nullptr);

    virtual void setCustomData(void *data);
    virtual void *getCustomData();

signals:
    void orientationChanged(Qt::ScreenOrientation orientation);
    void androidBackKeyPress();

public slots:
    virtual void orientationChangedSlot(Qt::ScreenOrientation orientation);
    virtual void orientationChangedTimeoutSlot();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // The primary screen's orientation now; a seam for tests.
    virtual Qt::ScreenOrientation currentOrientation() const;

    QTimer *orientationTimer = nullptr;

private:
    QSize unusedSize{-1, -1};
    void *customData = nullptr;
};
