/*
 * Draws a centred picture with three texts beneath it: the reason, a title for what to try, and
 * the advice itself. The setters store a value and request a repaint, while paint() derives every
 * size and position afresh from the panel's rectangle, so nothing needs recomputing after a
 * resize. Vertical focus keys are passed on through signals, since the panel has nothing of its
 * own to select.
 */
#include "ui/main/qvnoreceiverpanelitem.h"

#include "ui/main/cardfont.h"
#include "ui/toolkit/picture.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>

QVNoReceiverPanelItem::QVNoReceiverPanelItem(int w, int h, QGraphicsItem *parent)
    : QVPageItem(w, h, parent)
{
}

// A path that yields no picture leaves m_pixmap null; paint() then skips the drawing but still
// keeps the texts below the empty square.
void QVNoReceiverPanelItem::setPixmap(const QString &path)
{
    m_pixmap = toolkit::loadPicture(path);
    update();
}

void QVNoReceiverPanelItem::setReasonText(const QString &text)
{
    m_strReason = text;
    update();
}

void QVNoReceiverPanelItem::setOperationTitleText(const QString &text)
{
    m_strOperationTitle = text;
    update();
}

void QVNoReceiverPanelItem::setOperationContext(const QString &text)
{
    m_strOperationContext = text;
    update();
}

QRect QVNoReceiverPanelItem::pictureRect() const
{
    const double W = m_rect.width();
    const double H = m_rect.height();
    // A square panel counts as portrait. A 1920 by 960 panel gives a side of 330, a top of 70 and
    // a left edge of 795; 1080 by 1920 gives 600, 100 and 240.
    const bool landscape = W > H;
    const int S = int(landscape ? W * 330 / 1920 : W * 600 / 1080);
    const int T = int(landscape ? H * 70 / 960 : H * 100 / 1920);
    return QRect(int((W - S) * 0.5), T, S, S);
}

void QVNoReceiverPanelItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    QVPageItem::paint(painter, option, widget);
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                            | QPainter::SmoothPixmapTransform);
    const double W = m_rect.width();
    const double H = m_rect.height();
    // Fonts follow the shorter side: at 960 the reason is 45 pixels high and the other texts 30.
    const double s = W > H ? H : W;
    const QRect picture = pictureRect();
    if (!m_pixmap.isNull())
        painter->drawPixmap(picture, m_pixmap);

    painter->setPen(QColor(59, 59, 59, 255));
    // Widths in floating point and single lines drawn without wrapping: a
    // rectangle exactly as wide as a rounded-down width wraps its last word
    // out of sight.
    QTextOption oneLine;
    oneLine.setWrapMode(QTextOption::NoWrap);
    const QFont reasonFont = cardfont::withPixelSize(QFont(), int(s * 0.046875));
    const QFontMetrics reasonMetrics(reasonFont);
    const qreal rw = QFontMetricsF(reasonFont).horizontalAdvance(m_strReason);
    // Centred on the panel; a reason wider than the panel starts left of it.
    const int xt = int((W - rw) * 0.5);
    const int y1 = picture.y() + picture.height() + 30;
    painter->setFont(reasonFont);
    painter->drawText(QRectF(xt, y1, rw, reasonMetrics.height()), m_strReason, oneLine);

    const QFont smallFont = cardfont::withPixelSize(QFont(), int(s * 0.03125));
    const QFontMetrics smallMetrics(smallFont);
    const int y2 = y1 + reasonMetrics.height();
    painter->setFont(smallFont);
    painter->drawText(QRectF(xt, y2, QFontMetricsF(smallFont).horizontalAdvance(m_strOperationTitle),
                             smallMetrics.height()),
                      m_strOperationTitle, oneLine);
    // The advice starts at the reason's left edge and wraps at the reason's width, so the length
    // of the reason decides how many lines the advice takes.
    painter->drawText(QRectF(xt, y2 + smallMetrics.height(), rw, 250),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_strOperationContext);
}

void QVNoReceiverPanelItem::doLeft(QKeyEvent *)
{
}

void QVNoReceiverPanelItem::doRight(QKeyEvent *)
{
}

void QVNoReceiverPanelItem::doUp(QKeyEvent *event)
{
    emit signalPreWidgetFocus(event);
}

void QVNoReceiverPanelItem::doDown(QKeyEvent *event)
{
    emit signalNextWidgetFocus(event);
}

void QVNoReceiverPanelItem::doEnter(QKeyEvent *)
{
}
