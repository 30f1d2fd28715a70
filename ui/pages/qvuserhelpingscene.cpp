/*
 * Sizes and places the overlay widget at once, without animation.
 */
#include "ui/pages/qvuserhelpingscene.h"

QvUserHelpingScene::QvUserHelpingScene(QWidget *parent)
    : QWidget(parent)
{
    setStyleSheet(QStringLiteral("background-color:transparent;"));
}

void QvUserHelpingScene::resizeUi(int w, int h)
{
    resize(w, h);
}

void QvUserHelpingScene::retranslateUi() {}

void QvUserHelpingScene::isStart(int x, int y)
{
    move(x, y);
}

void QvUserHelpingScene::isHide(int, int y)
{
    show();
    // The widget's own width serves as the x position, so it clears a parent that is no wider than
    // itself.
    move(width(), y);
}

void QvUserHelpingScene::keyReleaseEvent(QKeyEvent *event)
{
    QWidget::keyReleaseEvent(event);
}
