/*
 * Answers the album browser's interface with fixed results: an empty image, page 1, and an exit
 * request passed straight on as signalToExitPhotoMode; the remaining calls do nothing.
 */
#include "ui/pages/qvpicturesharewidget.h"

QVPictureShareWidget::QVPictureShareWidget(QWidget *parent)
    : QWidget(parent)
{
}

void QVPictureShareWidget::retranslateUi() {}

void QVPictureShareWidget::myKeyReleaseEvent(QKeyEvent *) {}

QImage QVPictureShareWidget::getViewImage()
{
    return QImage();
}

int QVPictureShareWidget::GetPictureCurrentPageIndex()
{
    return 1; // the folder list
}

void QVPictureShareWidget::startEmitSceneShots() {}

void QVPictureShareWidget::stopEmitSceneShots() {}

void QVPictureShareWidget::slotToExitPictureShareMode()
{
    emit signalToExitPhotoMode();
}

void QVPictureShareWidget::onBackClicked() {}
