/*
 * Draws a button from an optional icon and a text, and turns mouse releases into clicked(). Press
 * and hover set one shared highlight flag, which paintEvent() shows as a faint dark fill. A
 * single-shot timer started after each emitted click holds back further clicks while it runs. The
 * button's own enabled flag gates the mouse handlers, not the painting.
 */
#include "ui/toolkit/controlbutton.h"

#include "ui/toolkit/picture.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

ControlButton::ControlButton(int w, int h, const QString &iconPath, const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_pClickTimer(new QTimer(this))
{
    // With an empty path m_pIcon stays null, and the text then starts at x = 0.
    if (!iconPath.isEmpty())
        m_pIcon = new QPixmap(toolkit::loadPicture(iconPath));
    m_pClickTimer->setSingleShot(true);
    // A coarse timer may run 5 % late; the guard is meant to be 300 ms.
    m_pClickTimer->setTimerType(Qt::PreciseTimer);
    setFixedSize(w, h);
    setAttribute(Qt::WA_TranslucentBackground);
}

ControlButton::~ControlButton()
{
    delete m_pIcon;
}

void ControlButton::setText(const QString &text)
{
    m_text = text;
    update();
}

void ControlButton::setTextFont(const QFont &font)
{
    m_textFont = font;
    update();
}

void ControlButton::setTextFont(const QFont &font, const QColor &color)
{
    m_textFont = font;
    m_textColor = color;
    update();
}

// Sets the button's own flag and leaves QWidget's enabled state alone, so the widget still
// receives mouse events and its handlers return early.
void ControlButton::setBtnEnabled(bool enabled)
{
    m_enabled = enabled;
    update();
}

void ControlButton::setImageAlignment(Qt::AlignmentFlag alignment)
{
    m_imageAlignment = alignment;
    update();
}

void ControlButton::mousePressEvent(QMouseEvent *event)
{
    if (!m_enabled)
        return;
    m_highlighted = true;
    update();
    QWidget::mousePressEvent(event);
}

void ControlButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_enabled)
        return;
    m_highlighted = false;
    update();
    if (!m_pClickTimer->isActive()) {
        // A slot connected to clicked() may delete this button; the guarded pointer then turns
        // null, and no member may be touched after that.
        QPointer<ControlButton> self(this);
        emit clicked();
        if (!self)
            return;
        // The guard starts once the slots have returned, so their run time is not counted: if they
        // take 50 ms, the next click is accepted about 350 ms after this one.
        m_pClickTimer->start(300);
    }
    QWidget::mouseReleaseEvent(event);
    clearFocus();
}

void ControlButton::enterEvent(QEvent *)
{
    if (!m_enabled)
        return;
    m_highlighted = true;
    update();
}

void ControlButton::leaveEvent(QEvent *)
{
    if (!m_enabled)
        return;
    m_highlighted = false;
    update();
}

void ControlButton::paintEvent(QPaintEvent *)
{
    const int W = width();
    const int H = height();
    QPainter painter(this);
    painter.setRenderHints(QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    if (m_highlighted) {
        painter.setPen(Qt::NoPen);
        painter.fillRect(rect(), QColor(0, 0, 0, 20));
    }

    // An icon that failed to load is no icon (its height would divide by zero).
    const QPixmap *icon = (m_pIcon && !m_pIcon->isNull()) ? m_pIcon : nullptr;
    int textX = 0;
    if (icon) {
        const int pw = icon->width();
        const int ph = icon->height();
        if (!m_text.isEmpty()) {
            // The icon takes the middle third of the height and keeps its proportions. Multiplying
            // before dividing limits the rounding loss: with H = 30 and a 20 x 20 icon, 600 / 3 /
            // 20 gives a width of 10, which is also where the text begins.
            textX = ((H * pw) / 3) / ph;
            painter.drawPixmap(QRect(0, H / 3, textX, H / 3), *icon);
        } else {
            // Without text the icon gets half the height: with W = 100, H = 40 and a 20 x 10 icon
            // it is 40 x 20, placed at x = 30, y = 10 when centred.
            const int iw = ((H * pw) / 2) / ph;
            const int x = m_imageAlignment == Qt::AlignLeft ? 0 : (W - iw) / 2;
            painter.drawPixmap(QRect(x, H / 4, iw, H / 2), *icon);
        }
    }

    if (!m_text.isEmpty()) {
        painter.setPen(m_textColor.isValid() ? m_textColor : QColor(Qt::black));
        painter.setBrush(Qt::NoBrush);
        painter.setFont(m_textFont);
        painter.drawText(QRect(textX, 0, W, H), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }
}
