#include "ui/main/qvreceiverlabelitem.h"

#include <QFontMetrics>
#include <QPainter>

QVReceiverLabelItem::QVReceiverLabelItem(QGraphicsItem *parent)
    : QVGraphicsObject(parent)
{
    // Like every card item it takes the press, so a click on the text never
    // reaches the item under it (the projecting cover would stop).
}

void QVReceiverLabelItem::setAlignment(Qt::Alignment alignment)
{
    m_nAlignment = int(alignment);
    update();
}

void QVReceiverLabelItem::setFont(const QFont &font)
{
    m_font = font;
    update();
}

QString QVReceiverLabelItem::displayedText() const
{
    return QFontMetrics(m_font).elidedText(m_stringPrefix + m_text, Qt::ElideRight,
                                           int(m_rect.width()));
}

void QVReceiverLabelItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                            | QPainter::SmoothPixmapTransform);
    // A colour never set paints black.
    painter->setPen(m_color.isValid() ? m_color : QColor(0, 0, 0, 255));
    painter->setFont(m_font);
    painter->drawText(m_rect, m_nAlignment, displayedText());
}
