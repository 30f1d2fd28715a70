#include "ui/main/qvnotonlinepanelitem.h"

#include "ui/main/cardfont.h"
#include "ui/toolkit/picture.h"

#include <QPainter>

QVNotOnLinePanelItem::QVNotOnLinePanelItem(int w, int h, QGraphicsItem *parent)
    : QVPageItem(w, h, parent)
{
}

void QVNotOnLinePanelItem::setPixmap(const QString &path)
{
    m_pixmap = toolkit::loadPicture(path);
    update();
}

void QVNotOnLinePanelItem::setReasonText(const QString &text)
{
    m_strReason = text;
    update();
}

QRect QVNotOnLinePanelItem::pictureRect() const
{
    const double W = m_rect.width();
    const double H = m_rect.height();
    const int S = int(W > H ? W * 330 / 1920 : W * 600 / 1080);
    const int T = int(H * 70 / 960);
    return QRect(int((W - S) * 0.5), T, S, S);
}

QRect QVNotOnLinePanelItem::reasonRect() const
{
    const double W = m_rect.width();
    const double H = m_rect.height();
    if (W > H)
        return QRect(0, int(H * 540 / 960), int(W), int(H * 50 / 960));
    const QRect picture = pictureRect();
    return QRect(0, picture.y() + picture.height() + 30, int(W), int(H * 100 / 960));
}

void QVNotOnLinePanelItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    QVPageItem::paint(painter, option, widget);
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                            | QPainter::SmoothPixmapTransform);
    if (!m_pixmap.isNull())
        painter->drawPixmap(pictureRect(), m_pixmap);
    const double s = m_rect.width() > m_rect.height() ? m_rect.height() : m_rect.width();
    painter->setPen(QColor(0, 0, 0, 255));
    painter->setFont(cardfont::withPixelSize(QFont(), int(s * 0.046875)));
    painter->drawText(reasonRect(), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, m_strReason);
}

void QVNotOnLinePanelItem::doLeft(QKeyEvent *)
{
}

void QVNotOnLinePanelItem::doRight(QKeyEvent *)
{
}

void QVNotOnLinePanelItem::doUp(QKeyEvent *event)
{
    emit signalPreWidgetFocus(event);
}

void QVNotOnLinePanelItem::doDown(QKeyEvent *event)
{
    emit signalNextWidgetFocus(event);
}

void QVNotOnLinePanelItem::doEnter(QKeyEvent *)
{
}
