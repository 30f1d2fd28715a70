/*
 * Puts a QLabel into a graphics scene through a proxy and passes text, font, picture and size
 * settings on to it.
 */
#include "ui/toolkit/controllabelitem.h"

#include <QGuiApplication>
#include <QLabel>

ControlLabelItem::ControlLabelItem(QGraphicsItem *parent)
    : QGraphicsProxyWidget(parent)
    , m_pLabel(new QLabel)
{
    m_pLabel->setStyleSheet(QStringLiteral("background: transparent;border:0px"));
    m_pLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // The proxy takes ownership of the label, which must have no parent when it is embedded.
    setWidget(m_pLabel);
}

void ControlLabelItem::setText(const QString &text)
{
    m_pLabel->setText(text);
}

void ControlLabelItem::setFont(const QFont &font)
{
    m_pLabel->setFont(font);
}

void ControlLabelItem::setAlignment(Qt::Alignment alignment)
{
    m_pLabel->setAlignment(alignment);
}

// Replaces the constructor's style sheet, so a caller who still wants the transparent background
// and no border has to include them.
void ControlLabelItem::setStyleSheet(const QString &styleSheet)
{
    m_pLabel->setStyleSheet(styleSheet);
}

void ControlLabelItem::setWordWrap(bool wrap)
{
    m_pLabel->setWordWrap(wrap);
}

void ControlLabelItem::setImage(QPixmap pixmap)
{
    // Marks the pixels as device pixels: at a ratio of 2 a 200 x 100 picture shows as 100 x 50.
    pixmap.setDevicePixelRatio(qApp->devicePixelRatio());
    m_pLabel->setPixmap(pixmap);
}

void ControlLabelItem::setFixSize(int w, int h)
{
    m_pLabel->setFixedSize(w, h);
}

void ControlLabelItem::setWidth(int w)
{
    // Equal limits fix the width but leave the height free, unlike setFixSize().
    m_pLabel->setMaximumWidth(w);
    m_pLabel->setMinimumWidth(w);
}
