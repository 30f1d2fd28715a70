/*
 * Paints the title bar from a rectangle, a logo loaded once and a text that can change at any
 * time. The setters store the new value and schedule a repaint, so the layout is worked out afresh
 * in paint() from the bar's size, the logo's proportions and the visible child items.
 */
#include "ui/main/qvviewertitleitem.h"

#include "ui/toolkit/picture.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QFontMetrics>
#include <QPainter>

QVViewerTitleitem::QVViewerTitleitem(int w, int h, const QString &logoPath, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , itemRect(0, 0, w, h)
    , logo(new QPixmap(toolkit::loadPicture(logoPath)))
    , titleText(QObject::tr("Displayed"))
{
}

QVViewerTitleitem::~QVViewerTitleitem()
{
    // The pixmap is allocated in the constructor and owned by this item alone.
    delete logo;
}

QRectF QVViewerTitleitem::boundingRect() const
{
    return itemRect;
}

void QVViewerTitleitem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const qreal W = itemRect.width();
    const qreal H = itemRect.height();
    const int M = QVUIDataManager::GetInstance()->viewerButtonMargin;

    painter->setPen(Qt::NoPen);
    painter->fillRect(itemRect, QColor(0, 0, 0, 200));
    painter->setRenderHints(QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);

    // A missing logo has no width, so the text then starts at M + 10.
    const qreal aspect = (logo && !logo->isNull() && logo->height() > 0)
        ? qreal(logo->width()) / logo->height()
        : 0.0;
    const int logoWidth = int(0.5 * H * aspect);
    if (logoWidth > 0)
        painter->drawPixmap(QRect(M, int(0.25 * H), logoWidth, int(0.5 * H)), *logo);

    // The name is elided where the first button on the bar (a child item)
    // begins: W - 2.8 H alone, counted from after the logo, reaches under it.
    const int textX = logoWidth + M + 10;
    // With W = 1000, H = 50, text starting at 110 and a visible button at 900, the first limit is
    // 860 and the button lowers it to 790.
    int tw = int(W - 2.8 * H);
    for (const QGraphicsItem *button : childItems()) {
        if (button->isVisible())
            tw = qMin(tw, int(button->mapRectToParent(button->boundingRect()).left()) - textX);
    }
    // On a narrow bar the width can come out negative; zero keeps the text rectangle valid.
    tw = qMax(0, tw);
    painter->setFont(textFont);
    painter->setPen(Qt::white);
    const QString shown = QFontMetrics(textFont).elidedText(titleText, Qt::ElideRight, tw);
    painter->drawText(QRect(textX, 0, tw, int(H)), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void QVViewerTitleitem::setTextFont(const QFont &font)
{
    textFont = font;
    update();
}

void QVViewerTitleitem::setTitleText(const QString &text)
{
    titleText = text;
    update();
}

void QVViewerTitleitem::updateBoundingRect(int w, int h)
{
    // Must come before the rectangle changes, because the scene still indexes the item by its old
    // bounds.
    prepareGeometryChange();
    itemRect = QRectF(0, 0, w, h);
    update();
}
