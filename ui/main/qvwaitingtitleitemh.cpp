/*
 * Draws a faint strip with an optional logo and a text, both placed as fractions of the strip's
 * size, and keeps a square button at its right end. itemRect is the shared state: resize() changes
 * it, and boundingRect() and paint() work from it. A press of the button goes out as
 * sigToSetting().
 */
#include "ui/main/qvwaitingtitleitemh.h"

#include "ui/toolkit/picture.h"
#include "ui/toolkit/qvgraphicsimagebtn.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QFileInfo>
#include <QPainter>

QVWaitingTitleItemH::QVWaitingTitleItemH(int w, int h, const QString &logoPath, QGraphicsItem *)
    : QGraphicsObject(nullptr) // the band always sits at the top level of its scene
    , itemRect(0, 0, w, h)
{
    // The page hands over its application directory, which is no picture:
    // only try files, so that a missing logo is not reported on every start.
    if (QFileInfo(logoPath).isFile())
        logo = toolkit::loadPicture(logoPath);
    setAcceptHoverEvents(true);

    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    settingsButton = new QVGraphicsImageBtn(this);
    settingsButton->setPixmap(toolkit::loadPicture(QVUIDataManager::getAppPath()
                                                   + QStringLiteral("/skin/setting_title_icon.png")));
    settingsButton->resize(ui->titleButtonHeight, ui->titleButtonHeight);
    connect(settingsButton, &QVGraphicsImageBtn::pressed, this, &QVWaitingTitleItemH::sigToSetting);
    settingsButton->setVisible(false);
}

QRectF QVWaitingTitleItemH::boundingRect() const
{
    return itemRect;
}

QPainterPath QVWaitingTitleItemH::shape() const
{
    return QPainterPath();
}

void QVWaitingTitleItemH::setFont(const QFont &font)
{
    textFont = font;
    update();
}

void QVWaitingTitleItemH::setText(const QString &value)
{
    text = value;
    update();
}

void QVWaitingTitleItemH::resize(int w, int h)
{
    // Must come before itemRect changes, since the scene still has the item filed under the old
    // boundingRect().
    prepareGeometryChange();
    itemRect.setSize(QSizeF(w, h));
    settingsButton->resize(h, h);
    // The button's width is read after its own resize, so its right edge lands on the band's.
    settingsButton->setPos(w - settingsButton->boundingRect().width(), 0);
    update();
}

void QVWaitingTitleItemH::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    QGraphicsObject::hoverEnterEvent(event);
}

void QVWaitingTitleItemH::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const double W = itemRect.width();
    const double H = itemRect.height();
    painter->setPen(Qt::NoPen);
    painter->fillRect(itemRect, QColor(0, 0, 0, 10));

    // A band 48 high gives lh 27, as int() cuts 27.99 down, and lw 31.
    const int lh = int(H * 0.5833333);
    const int lw = int(float(lh) * 33.0f / 28.0f);
    if (!logo.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(int(W * 0.0225), int(H * 0.2083333),
                            logo.scaled(lw, lh, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
    if (text.isEmpty())
        return;
    QFont font = textFont;
    // A band less than 3 high would give size 0, which QFont does not accept.
    font.setPixelSize(qMax(1, int(H * 0.33333334)));
    painter->setFont(font);
    painter->setPen(QColor(255, 255, 255, 255));
    // The logo's room is kept even without a logo. With W 1000 and lw 31, x is int(12.5 + 31 + 22)
    // = 65.
    const int x = int(W * 0.0125 + lw + int(W * 0.0225));
    painter->drawText(QRectF(x, 0, W, H), Qt::AlignLeft | Qt::AlignVCenter, text);
}
