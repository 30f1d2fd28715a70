/*
 * Paints a settings row as a white box with its text, a check mark while isChecked() holds and a
 * yellow frame while it has the key focus. The setters store a value and ask for a repaint, and
 * paint() reads the checked and focus state afresh. Border and frame come last so that they lie
 * over the rest.
 */
#include "ui/pages/qvsettingradioitem2.h"

#include "ui/toolkit/picture.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QPainter>

QVSettingRadioItem2::QVSettingRadioItem2(QGraphicsItem *parent)
    : QVGraphicsObject(parent)
{
    setCheckable(true);
    setRadio(true);
    // Without this flag the item cannot take the key focus, and hasFocus() in paint() would stay
    // false.
    setFlag(QGraphicsItem::ItemIsFocusable);
}

void QVSettingRadioItem2::setText(const QString &text)
{
    m_text = text;
    update();
}

void QVSettingRadioItem2::setFont(const QFont &font)
{
    m_font = font;
    update();
}

void QVSettingRadioItem2::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const double w = m_rect.width();
    const double h = m_rect.height();
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    painter->drawRect(m_rect);

    painter->setPen(Qt::black);
    painter->setFont(m_font);
    painter->drawText(QRectF(24, 0, w, h), Qt::AlignLeft | Qt::AlignVCenter, m_text);

    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (isChecked()) {
        // In a 300 x 60 row the mark is 40 pixels square and stands at x = 240, y = 10.
        const int g = int(2 * h / 3);
        const QPixmap mark = toolkit::loadPicture(QVUIDataManager::getAppPath() + QStringLiteral("/skin/icon_check.png"));
        if (!mark.isNull())
            painter->drawPixmap(QRect(int(w - g - 20), int((h - g) * 0.5), g, g), mark);
    }

    painter->setPen(QPen(QColor(200, 200, 200, 255), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(m_rect);
    if (hasFocus()) {
        painter->setPen(QPen(Qt::yellow, 4));
        painter->drawRect(QRectF(2, 2, w - 4, h - 4));
    }
}
