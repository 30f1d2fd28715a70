#include "ui/main/qvwaitinginfoitem.h"

#include "core/appglobaldata.h"
#include "ui/toolkit/controlsettingbtn.h"
#include "ui/toolkit/picture.h"
#include "ui/toolkit/qvuidatamanager.h"
#include "ui/toolkit/textfit.h"

#include <QFileInfo>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

const QString g_waiting_os_icon[5] = {
    QStringLiteral("/skin/icon_os.png"),      // DeviceTypeWindows
    QStringLiteral("/skin/icon_android.png"), // DeviceTypeAndroid
    QStringLiteral("/skin/icon_apple.png"),   // DeviceTypeIOS
    QStringLiteral("/skin/icon_mac.png"),     // DeviceTypeMac
    QStringLiteral("/skin/icon_ubt.png"),     // DeviceTypeUbuntu
};

QString waitingOsIconPath(int deviceType)
{
    const int count = int(sizeof(g_waiting_os_icon) / sizeof(g_waiting_os_icon[0]));
    if (deviceType < 0 || deviceType >= count)
        return QString();
    return g_waiting_os_icon[deviceType];
}

namespace {
// The name and the two text lines are set in this family; the platform layer
// maps it to an installed font with the same coverage.
const QString kInfoFontFamily = QStringLiteral("微软雅黑");
const QColor kLineColor(255, 255, 255, 128);
const QColor kWhite(255, 255, 255, 255);
} // namespace

QVWaitingInfoitem::QVWaitingInfoitem(int w, int h, const QString &iconPath, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , itemRect(0, 0, w, h)
    , resolutionLabel(QObject::tr("Resolution : "))
    , ipLabel(QObject::tr("IP : "))
    , tidLabel(QObject::tr("TID : "))
{
    // Only a file is worth loading: a type outside the icon table leaves the
    // path at the application directory.
    if (QFileInfo(iconPath).isFile())
        icon = toolkit::loadPicture(iconPath);

    const QVUIDataManager *ui = QVUIDataManager::GetInstance();
    allowFoundSwitch = new ControlSettingBtn(ui->bottomBarWidth, ui->waitingInfoHeight / 3,
                                             tr("Can be long time projected"), this);
    allowFoundSwitch->setBackgroundTransparent(true);
    allowFoundSwitch->setTitleTextColor(kWhite);
    allowFoundSwitch->setBorderColor(kWhite);
    allowFoundSwitch->setTextLeftSpace(40);
    allowFoundSwitch->setBorderRound(10);
    connect(allowFoundSwitch, &ControlSettingBtn::statueChanged, this, &QVWaitingInfoitem::allowFoundStateChanged);
    allowFoundSwitch->setBtnMode(ControlSettingBtn::Mode_Switch, AppGlobalData::d()->getFoundout());
    allowFoundSwitch->setShowBorder(false);
    // paint() needs the exposed area to skip the texts it need not lay out.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
}

QRectF QVWaitingInfoitem::boundingRect() const
{
    return itemRect;
}

QPainterPath QVWaitingInfoitem::shape() const
{
    return QPainterPath();
}

void QVWaitingInfoitem::setInfoName(const QString &text)
{
    name = text;
    update();
}

void QVWaitingInfoitem::setInfoIP(const QString &text)
{
    ipText = text;
    update();
}

void QVWaitingInfoitem::setInfoResolution(const QString &text)
{
    resolutionText = text;
    update();
}

void QVWaitingInfoitem::setInfoTid(const QString &text)
{
    tidText = text;
    update();
}

void QVWaitingInfoitem::setAllowFoundBtnState(bool checked)
{
    allowFoundSwitch->setChecked(checked);
}

void QVWaitingInfoitem::retranslateUi()
{
    resolutionLabel = QObject::tr("Resolution : ");
    ipLabel = QObject::tr("IP : ");
    tidLabel = QObject::tr("TID : ");
    allowFoundSwitch->setTitleText(tr("Can be long time projected"));
    update();
}

void QVWaitingInfoitem::resize(int w, int h)
{
    prepareGeometryChange();
    itemRect.setSize(QSizeF(w, h));
    updateUIPos();
    update();
}

void QVWaitingInfoitem::updateUIPos()
{
    const int width = int(itemRect.width());
    if (width <= 0 || int(itemRect.height()) <= 0)
        return;
    const float h = float(itemRect.height());
    const int rowHeight = int(h * 0.18f);
    allowFoundSwitch->setPos(0, int(h * 0.765f));
    allowFoundSwitch->resize(width, rowHeight);
    QFont font;
    font.setPixelSize(qMax(1, int(rowHeight * 0.4)));
    allowFoundSwitch->setFont(font);
}

void QVWaitingInfoitem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const float W = float(itemRect.width());
    const float H = float(itemRect.height());
    painter->setRenderHints(QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter->setPen(kLineColor);
    painter->setBrush(Qt::NoBrush);
    for (const float at : { 0.285f, 0.445f, 0.605f, 0.765f, 0.94f }) {
        const int y = int(H * at);
        painter->drawLine(0, y, int(W), y);
    }

    // The ball's steps just below expose only this block's last rows, sixty
    // times a second: text laid out for rows that are not exposed is wasted.
    // A text band counts as exposed across the whole width, as a long text
    // may run past its rectangle sideways.
    const QRectF exposed = option ? option->exposedRect : itemRect;
    auto exposes = [&](const QRect &band) {
        return exposed.top() < band.bottom() + 1 && exposed.bottom() > band.top();
    };
    const int tw = int(W * 0.7f) + int(W * 0.3f);
    const QRect nameRect(0, 0, tw, int(H * 0.285f));
    const QRect ipRect(0, int(H * 0.285f), tw, int(H * 0.16f));
    const QRect resolutionRect(0, int(H * 0.445f), tw, int(H * 0.16f));
    QFont font(kInfoFontFamily);
    font.setPixelSize(qMax(1, int(H * 0.06779661f)));
    painter->setFont(font);
    painter->setPen(kWhite);
    // A long name (or two long addresses) takes a smaller size rather than
    // running past the block's edges.
    if (exposes(ipRect))
        toolkit::drawFittedText(painter, ipRect, Qt::AlignCenter, ipLabel + ipText);
    if (exposes(resolutionRect))
        toolkit::drawFittedText(painter, resolutionRect, Qt::AlignCenter, resolutionLabel + resolutionText);

    if (exposes(nameRect)) {
        font.setPixelSize(qMax(1, int(H * 0.108474575f)));
        painter->setFont(font);
        toolkit::drawFittedText(painter, nameRect, Qt::AlignCenter, name);
    }
}
