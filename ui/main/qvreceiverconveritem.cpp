/*
 * Lays a translucent dark sheet over its rectangle, with a text line in the upper part and a
 * rotate button under it. The children are made once at construction and placed again from
 * fractions of the rectangle at every resize. The button's click leaves as this item's own signal,
 * so the owner connects to the cover alone.
 */
#include "ui/main/qvreceiverconveritem.h"

#include "ui/main/cardfont.h"
#include "ui/main/qvreceiverlabelitem.h"
#include "ui/main/qvreceiverrotatescreenitem.h"
#include "ui/toolkit/picture.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QPainter>

QVReceiverConverItem::QVReceiverConverItem(QGraphicsItem *parent)
    : QVGraphicsObject(parent)
{
    // Called here as this class's own steps, whatever a subclass overrides.
    QVReceiverConverItem::initUi();
    // initUi has to come first: this step uses the child pointers, which are null until then.
    QVReceiverConverItem::setUiPos();
}

void QVReceiverConverItem::initUi()
{
    m_pRotateScreenItem = new QVReceiverRotateScreenItem(this);
    m_pRotateScreenItem->setPixmap(
        toolkit::loadPicture(QVUIDataManager::getAppPath() + QStringLiteral("/skin/viewer_left_rotiaon.png")));

    m_pLabelItem = new QVReceiverLabelItem(this);
    m_pLabelItem->setText(tr("Receiving..."));
    m_pLabelItem->setColor(QColor(255, 255, 255, 255));
    m_pLabelItem->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    connect(m_pRotateScreenItem, &QVGraphicsObject::clicked, this, &QVReceiverConverItem::signalToRotateScreen);
}

void QVReceiverConverItem::setUiPos()
{
    const double W = m_rect.width();
    const double H = m_rect.height();
    const int lh = int(H / 8);
    m_pLabelItem->setFont(cardfont::withPixelSize(QFont(), int(0.7 * lh)));
    m_pLabelItem->setPos(0, int(double(2.0f / 15.0f) * H));
    m_pLabelItem->resize(int(W), lh);

    const int rw = int(double(5.0f / 11.0f) * W);
    m_pRotateScreenItem->setPos(int((W - rw) * 0.5), int(double(23.0f / 80.0f) * H));
    m_pRotateScreenItem->resize(rw, int(H * double(1.0f / 3.0f)));
}

void QVReceiverConverItem::resize(int w, int h)
{
    // The base resize goes first, since setUiPos measures from m_rect.
    QVGraphicsObject::resize(w, h);
    setUiPos();
    update();
}

void QVReceiverConverItem::retranslateUi()
{
    m_pLabelItem->setText(tr("Receiving..."));
}

void QVReceiverConverItem::setFont(const QFont &font)
{
    m_font = font;
    update();
}

void QVReceiverConverItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                            | QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    // Alpha 165 of 255 lets about a third of the card show through.
    painter->setBrush(QColor(0, 0, 0, 165));
    painter->drawRoundedRect(m_rect, 10, 10);
}
