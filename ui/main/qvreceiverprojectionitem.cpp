/*
 * Paints a bar from an outline cached at each resize, in a colour picked from the press and hover
 * state, then centres icon and text on it as one group.
 */
#include "ui/main/qvreceiverprojectionitem.h"

#include "ui/main/cardfont.h"

#include <QFontMetrics>
#include <QPainter>

QVReceiverProjectionItem::QVReceiverProjectionItem(QGraphicsItem *parent)
    : QVGraphicsObject(parent)
{
    buildShape();
}

void QVReceiverProjectionItem::buildShape()
{
    // Rounded everywhere, then the top half filled square again.
    QPainterPath path;
    // Under the default odd-even rule the overlap of the two shapes would be a hole; winding fill
    // joins them.
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(m_rect, 10, 10);
    path.addRect(0, 0, int(m_rect.width()), int(m_rect.height() * 0.5));
    m_shapePath = path.simplified();
}

void QVReceiverProjectionItem::resize(int w, int h)
{
    if (w < 1 || h < 1)
        return;
    QVGraphicsObject::resize(w, h);
    buildShape();
    // A bar 44 high gets a 14 pixel font, replacing any set before.
    m_font = cardfont::withPixelSize(m_font, (h * 14) / 44);
    update();
}

QColor QVReceiverProjectionItem::currentColor() const
{
    // Pressed wins over hover.
    if (m_pressed)
        return m_backgroundPressedColor;
    return m_hover ? m_backgroundHoverColor : m_backgroundColor;
}

void QVReceiverProjectionItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                            | QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    painter->fillPath(m_shapePath, currentColor());

    const double W = m_rect.width();
    const double H = m_rect.height();
    const QFontMetrics metrics(m_font);
    const int tw = metrics.horizontalAdvance(m_string);
    const int th = metrics.height();
    const int i = int(double(6.0f / 55.0f) * W);
    const int g = int(double(3.0f / 110.0f) * W);
    // At width 200 with text 100 wide, the icon is 21 and the gap 5, so the group starts at 37 and
    // the text at 63. Without a pixmap that room stays reserved.
    const int x0 = int((W - (tw + i + g)) * 0.5);
    if (!m_pixmap.isNull())
        painter->drawPixmap(QRect(x0, int((H - i) * 0.5), i, i), m_pixmap);
    painter->setPen(Qt::white);
    painter->setFont(m_font);
    painter->drawText(QRect(x0 + i + g, int((H - th) * 0.5), tw, th), Qt::AlignLeft | Qt::AlignVCenter,
                      m_string);
}
