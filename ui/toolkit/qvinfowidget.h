#pragma once

#include <QPixmap>
#include <QWidget>

class QPropertyAnimation;

// A borderless popup above everything that shows a picture and fades out.
// A click closes and deletes it.
class QVInfoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QVInfoWidget(const QString &pixmapPath, QWidget *parent = nullptr);

    QPropertyAnimation *fade() const { return fadeAnimation; }

public slots:
    void showInfo();
    void setPixmap(const QPixmap &img);
    void setContentSize(int w, int h);

private slots:
    void slotAnimationOver();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPropertyAnimation *fadeAnimation;
    QPixmap infoPixmap;
    int contentWidth = 0;
    int contentHeight = 0;
};
