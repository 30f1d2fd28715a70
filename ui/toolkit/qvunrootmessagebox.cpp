/*
 * Shows a white message box with an icon, two texts, two text items acting as buttons, and
 * dividing lines. The constructor builds the children first, then sets the size, then places them,
 * because resetUiPos() uses both the child pointers and the current size. A click on a button
 * reaches a slot, which opens the help page or asks for the album projection. Both slots also ask
 * the owner to hide the box; it does not hide itself.
 */
#include "ui/toolkit/qvunrootmessagebox.h"

#include "ui/toolkit/picture.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGraphicsLineItem>
#include <QPainter>
#include <QUrl>

QVIconItem::QVIconItem(QGraphicsItem *parent)
    : QVGraphicsObject(parent)
{
}

void QVIconItem::setPixmap(const QPixmap &pixmap)
{
    this->pixmap = pixmap;
    update();
}

void QVIconItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (pixmap.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The pixmap is stretched to the item's rectangle without keeping its proportions.
    painter->drawPixmap(boundingRect().toRect(), pixmap);
}

QVToRootLabelItem::QVToRootLabelItem(QGraphicsItem *parent)
    : QVGraphicsObject(parent)
{
}

void QVToRootLabelItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                            | QPainter::SmoothPixmapTransform);
    painter->setFont(font);
    painter->drawText(boundingRect(), alignment, text);
}

QVUnRootMessageBox::QVUnRootMessageBox(QGraphicsItem *parent)
    : QVGraphicsObject(parent)
{
    initUi();
    resize(440, 200);
    resetUiPos();
}

// Runs once, from the constructor. Each child gets the box as its parent item, so the box deletes
// it.
void QVUnRootMessageBox::initUi()
{
    icon = new QVIconItem(this);
    icon->setPixmap(toolkit::loadPicture(QVUIDataManager::getAppPath() + QStringLiteral("/skin/icon_pass.png")));

    titleLabel = new QVToRootLabelItem(this);
    titleLabel->setText(QCoreApplication::translate("QVUnRootMessageBox", "Information"));

    textLabel = new QVToRootLabelItem(this);
    textLabel->setText(QCoreApplication::translate("QVUnRootMessageBox",
        "Your device does not get the root super authority, you can only share image or file at the current. "
        "Click \"projection album\", Quorvel will access your photo album."));
    // Both horizontal flags as designed; Qt settles on one of them.
    textLabel->setTextAlignment(Qt::AlignLeft | Qt::AlignHCenter | Qt::TextWrapAnywhere);

    rootButton = new QVToRootLabelItem(this);
    rootButton->setText(QCoreApplication::translate("QVUnRootMessageBox", "One-key root"));
    rootButton->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    connect(rootButton, &QVGraphicsObject::clicked, this, &QVUnRootMessageBox::slotToRoot);

    albumButton = new QVToRootLabelItem(this);
    albumButton->setText(QCoreApplication::translate("QVUnRootMessageBox", "Projection album"));
    albumButton->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    connect(albumButton, &QVGraphicsObject::clicked, this, &QVUnRootMessageBox::slotToProjection);

    topLine = new QGraphicsLineItem(this);
    bottomLine = new QGraphicsLineItem(this);
    middleLine = new QGraphicsLineItem(this);
}

// Places all children from the box size at the moment of the call, so it has to come after
// resize().
void QVUnRootMessageBox::resetUiPos()
{
    // Fractions of a 440 x 200 design, in single precision like the original
    // layout: double precision gives different pixels at 300 x 200.
    const float W = float(int(boundingRect().width()));
    const float H = float(int(boundingRect().height()));
    // Cuts off the fraction instead of rounding, so 150.75 becomes 150.
    auto px = [](float v) { return int(v); };

    icon->setPos(px(W * 0.022727273f), px(H * 0.055f));
    icon->resize(px(W * 0.1f), px(H * 0.16f));

    titleLabel->setPos(px(W * 0.14772727f), px(H * 0.08f));
    titleLabel->resize(px(W * 0.82954544f), px(H * 0.1f));

    textLabel->setPos(px(W * 0.04090909f), px(H * 0.365f));
    textLabel->resize(px(W * 0.9136364f), px(H * 0.285f));

    rootButton->setPos(px(W * 0.0022727272f), px(H * 0.75f));
    rootButton->resize(px(W * 0.5f), px(H * 0.21f));

    albumButton->setPos(px(W * 0.49772727f), px(H * 0.75f));
    albumButton->resize(px(W * 0.5f), px(H * 0.21f));

    topLine->setLine(px(W * 0.022727273f), px(H * 0.23f), px(W * 0.97727275f), px(H * 0.23f));
    // Ends on the last pixel column, x 439 in a box 440 wide.
    bottomLine->setLine(0, px(H * 0.75f), int(W) - 1, px(H * 0.75f));
    // Runs down the height of the buttons: from 0.75 to 0.96, which is their top plus their height
    // of 0.21.
    middleLine->setLine(px(W * 0.5f), px(H * 0.75f), px(W * 0.5f), px(H * 0.96f));

    auto withPixelSize = [](QFont font, int size) {
        // QFont rejects pixel sizes of 0 or less, so in a very small box the label keeps the font
        // it had.
        if (size > 0)
            font.setPixelSize(size);
        return font;
    };
    titleLabel->setFont(withPixelSize(titleLabel->getFont(),
                                      px(float(px(H * 0.1f)) * 0.7f)));
    textLabel->setFont(withPixelSize(textLabel->getFont(),
                                     px(float(px(H * 0.285f)) * 0.31578946f)));
    // The button height is truncated first, as in resize() above, and the font size is taken from
    // that: a box 200 high gives buttons of 42 and a font of 13 pixels. Both buttons share this
    // font.
    const QFont buttonFont = withPixelSize(rootButton->getFont(),
                                           px(float(px(H * 0.21f)) * 0.30952382f));
    rootButton->setFont(buttonFont);
    albumButton->setFont(buttonFont);
}

void QVUnRootMessageBox::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    // The corner radius is fixed at 10 and does not scale with the box. Qt paints a parent before
    // its children, so this background lies beneath them.
    painter->drawRoundedRect(boundingRect(), 10, 10);
}

void QVUnRootMessageBox::slotToRoot()
{
    // The address is filled in by QVUIDataManager::initUIDataModule(), so that has to run before
    // the button is used.
    QDesktopServices::openUrl(QUrl(QVUIDataManager::GetInstance()->rootUrl));
    emit signalToHide();
}

void QVUnRootMessageBox::slotToProjection()
{
    // The order matters to directly connected receivers: the hide handlers have finished before
    // the projection handlers start.
    emit signalToHide();
    emit signalToProjection();
}
