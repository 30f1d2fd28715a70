#pragma once

#include <QImage>
#include <QWidget>

class QKeyEvent;

// The photo-album browser that the main window can show in place of its pages.
//
// Stand-in: it draws nothing and stays on its folder list.
class QVPictureShareWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QVPictureShareWidget(QWidget *parent = nullptr);

    void retranslateUi();
    void myKeyReleaseEvent(QKeyEvent *event);
    QImage getViewImage();
    int GetPictureCurrentPageIndex();

public slots:
    void startEmitSceneShots();
    void stopEmitSceneShots();
    void slotToExitPictureShareMode();
    void onBackClicked();

signals:
    void signalToReturn();
    void signalToExitPhotoMode();
    void signalToEmitScreenShot(QImage image);
};
