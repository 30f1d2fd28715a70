/*
 * Draws a picture and one wrapped reason centred below it. Geometry and font come from the panel's
 * current size through pictureRect(), reasonRect() and reasonFont(), which paint() calls each
 * time, so no layout is cached. Up and down keys leave the panel as focus signals; the other keys
 * handled here do nothing.
 */
#include "ui/main/qvnotonlinepanelitem.h"

#include "ui/main/cardfont.h"
#include "ui/toolkit/picture.h"
#include "ui/toolkit/textfit.h"

#include <QPainter>
#include <cmath>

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
    // Unlike the side, the top uses one ratio for both orientations: 70 at a height of 960, 140 at
    // 1920.
    const int T = int(H * 70 / 960);
    return QRect(int((W - S) * 0.5), T, S, S);
}

QFont QVNotOnLinePanelItem::reasonFont() const
{
    // Sized by the shorter side, so turning the panel keeps the text size. reasonRect() measures
    // with this same font, and paint() must draw with it for the measured height to hold.
    const double s = qMin(m_rect.width(), m_rect.height());
    return cardfont::withPixelSize(QFont(), int(s * 0.046875));
}

QRect QVNotOnLinePanelItem::reasonRect() const
{
    const double W = m_rect.width();
    const double H = m_rect.height();
    QRect band;
    if (W > H) {
        band = QRect(0, int(H * 540 / 960), int(W), int(H * 50 / 960));
    } else {
        // In portrait the band hangs from the picture: at 1080 by 1920 the picture ends at 740, so
        // the band starts at 770 and is 200 high.
        const QRect picture = pictureRect();
        band = QRect(0, picture.y() + picture.height() + 30, int(W), int(H * 100 / 960));
    }
    // The band is one line high: a reason that wraps on a narrower screen
    // grows it downwards, as far as the panel's foot.
    const int wrapped =
        int(std::ceil(toolkit::textHeight(reasonFont(), band.width(), kReasonFlags, m_strReason)));
    // At 1920 by 960 the band starts at 540 with height 50, so it can grow to 420 at most. The
    // qMax keeps it from shrinking when less than its own height remains above the foot.
    if (wrapped > band.height())
        band.setHeight(qMax(band.height(), qMin(wrapped, int(H) - band.y())));
    return band;
}

void QVNotOnLinePanelItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    QVPageItem::paint(painter, option, widget);
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                            | QPainter::SmoothPixmapTransform);
    if (!m_pixmap.isNull())
        painter->drawPixmap(pictureRect(), m_pixmap);
    painter->setPen(QColor(0, 0, 0, 255));
    painter->setFont(reasonFont());
    toolkit::drawFittedText(painter, reasonRect(), kReasonFlags, m_strReason);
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
