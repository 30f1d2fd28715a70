#pragma once

#include <QImage>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QKeyEvent;
class QVBoxLayout;
class QVPhotoViewTitleBar;
class QVPictureShareView3;

// The photo-album browser that the main window can show in place of its
// pages: a title bar over the album view (folder list, photo grid, single
// photo). While scene shots are on it renders itself every 300 ms and hands
// each frame out.
class QVPictureShareWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QVPictureShareWidget(QWidget *parent = nullptr);

    void retranslateUi();
    void myKeyReleaseEvent(QKeyEvent *event);
    QImage getViewImage();
    int GetPictureCurrentPageIndex();

    // The folders the album looks in; by default the user's pictures folder.
    void setPhotoRoots(const QStringList &roots);
    QStringList photoRoots() const { return m_photoRoots; }
    // Reads the folders again and rebuilds the folder list.
    void refreshFolders();

    QVPhotoViewTitleBar *titleBar() const { return m_pAlbumTitleBar; }
    QVPictureShareView3 *view() const { return m_pPictureView; }
    bool isEmittingSceneShots() const { return m_shotTimer.isActive(); }

public slots:
    void startEmitSceneShots();
    void stopEmitSceneShots();
    void slotToExitPictureShareMode();
    void onBackClicked();

signals:
    void signalToReturn();
    void signalToExitPhotoMode();
    void signalToEmitScreenShot(QImage image);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void slotToTakeScreenShot();
    void slotToHideTitle();
    void slotToShowTitle();

private:
    QVPhotoViewTitleBar *m_pAlbumTitleBar;
    QVPictureShareView3 *m_pPictureView;
    QVBoxLayout *m_pMainLayout;
    QTimer m_shotTimer;
    QStringList m_photoRoots;
};
