#include "ui/pages/qvsettinghelp.h"

#include <QKeyEvent>

QVSettingHelp::QVSettingHelp(int w, int h, QGraphicsItem *parent)
    : QVPageItem(w, h, parent)
    , m_width(w)
    , m_height(h)
{
    setBGColor(QColor(0, 0, 0, 255));
}

void QVSettingHelp::retranslateUi()
{
    m_width = int(m_rect.width());
    m_height = int(m_rect.height());
    update();
}

void QVSettingHelp::changePicture()
{
    if (m_pictureNumber > 2) {
        m_pictureNumber = 1;
        emit helpEnd();
    } else {
        ++m_pictureNumber;
    }
    update();
}

void QVSettingHelp::upPagePicture()
{
    if (m_pictureNumber < 2) {
        m_pictureNumber = 1;
        emit helpEnd();
    } else {
        --m_pictureNumber;
    }
    update();
}

void QVSettingHelp::mouseReleaseEvent(QGraphicsSceneMouseEvent *)
{
}

void QVSettingHelp::doLeft(QKeyEvent *event)
{
    doUp(event);
}

void QVSettingHelp::doRight(QKeyEvent *event)
{
    doDown(event);
}

void QVSettingHelp::doUp(QKeyEvent *event)
{
    if (event)
        event->ignore();
    upPagePicture();
}

void QVSettingHelp::doDown(QKeyEvent *event)
{
    if (event)
        event->ignore();
    changePicture();
}

void QVSettingHelp::doEnter(QKeyEvent *event)
{
    if (event)
        event->ignore();
    emit helpEnd();
    update();
}
