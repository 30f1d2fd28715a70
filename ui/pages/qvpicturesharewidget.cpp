#include "ui/pages/qvpicturesharewidget.h"

#include "platform/photofolders.h"
#include "ui/pages/qvphotodirlistscene.h"
#include "ui/pages/qvphotoviewtitlebar.h"
#include "ui/pages/qvpictureshareview3.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

QVPictureShareWidget::QVPictureShareWidget(QWidget *parent)
    : QWidget(parent)
    , m_photoRoots(platform::defaultPhotoRoots())
{
    m_pMainLayout = new QVBoxLayout(this);
    m_pMainLayout->setContentsMargins(0, 0, 0, 0);
    m_pMainLayout->setSpacing(0);

    m_pAlbumTitleBar = new QVPhotoViewTitleBar(this);
    connect(m_pAlbumTitleBar, &QVPhotoViewTitleBar::sigToBack, this, &QVPictureShareWidget::onBackClicked);

    m_pPictureView = new QVPictureShareView3(this);
    connect(m_pPictureView, &QVPictureShareView3::signalToExitPhotoMode, this,
            &QVPictureShareWidget::signalToExitPhotoMode);
    connect(m_pPictureView, &QVPictureShareView3::signalToExitPhotoMode, this,
            &QVPictureShareWidget::stopEmitSceneShots);
    connect(m_pPictureView, &QVPictureShareView3::sigToHideTitle, this, &QVPictureShareWidget::slotToHideTitle);
    connect(m_pPictureView, &QVPictureShareView3::sigToShowTitle, this, &QVPictureShareWidget::slotToShowTitle);

    m_pMainLayout->addWidget(m_pAlbumTitleBar);
    m_pMainLayout->addWidget(m_pPictureView);
    setLayout(m_pMainLayout);

    m_shotTimer.setInterval(300);
    connect(&m_shotTimer, &QTimer::timeout, this, &QVPictureShareWidget::slotToTakeScreenShot);
    connect(this, &QVPictureShareWidget::signalToReturn, m_pPictureView, &QVPictureShareView3::slotToPrePage);
}

void QVPictureShareWidget::retranslateUi()
{
    m_pAlbumTitleBar->retranslateUi();
    m_pPictureView->retranslateUi();
}

void QVPictureShareWidget::myKeyReleaseEvent(QKeyEvent *)
{
}

QImage QVPictureShareWidget::getViewImage()
{
    return QImage();
}

int QVPictureShareWidget::GetPictureCurrentPageIndex()
{
    return m_pPictureView->GetPictureCurrentPageIndex();
}

void QVPictureShareWidget::setPhotoRoots(const QStringList &roots)
{
    m_photoRoots = roots;
}

void QVPictureShareWidget::refreshFolders()
{
    QVPhotoDirListScene *dirs = m_pPictureView->dirListScene();
    dirs->panel()->setFolders(platform::findPhotoFolders(m_photoRoots));
    dirs->setSceneRange(m_pPictureView->width(), m_pPictureView->height());
}

void QVPictureShareWidget::showEvent(QShowEvent *event)
{
    // The album opens on the page it was left on; only the folder list is
    // read again, so that folders added meanwhile appear.
    if (!event->spontaneous() && GetPictureCurrentPageIndex() == QVPictureShareView3::DirListPage)
        refreshFolders();
    QWidget::showEvent(event);
}

void QVPictureShareWidget::startEmitSceneShots()
{
    m_shotTimer.start();
}

void QVPictureShareWidget::stopEmitSceneShots()
{
    m_shotTimer.stop();
}

void QVPictureShareWidget::slotToExitPictureShareMode()
{
    emit signalToExitPhotoMode();
    stopEmitSceneShots();
}

void QVPictureShareWidget::onBackClicked()
{
    m_pPictureView->onToBackPage();
}

void QVPictureShareWidget::slotToTakeScreenShot()
{
    QImage image(size(), QImage::Format_RGBA8888);
    {
        QPainter painter(&image);
        render(&painter, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    QPointer<QVPictureShareWidget> self(this);
    emit signalToEmitScreenShot(image.copy());
    if (!self)
        return;
    QCoreApplication::processEvents();
}

void QVPictureShareWidget::slotToHideTitle()
{
    m_pAlbumTitleBar->hide();
}

void QVPictureShareWidget::slotToShowTitle()
{
    m_pAlbumTitleBar->show();
}
