/*
 * Builds the waiting page from separate graphics items and places them by a table of fractions,
 * with one column for wide scenes and one for the rest. Device data flows from the local device
 * record into the information block, whose address line is later refreshed from the network
 * interfaces. Signals from the items are passed on as the scene's own, with the use recorded
 * alongside. Key steps and mouse releases are directed by hand to the page's switch, which the
 * scene reaches through the information block.
 */
#include "ui/main/qvwaitingscene.h"

#include "core/appglobaldata.h"
#include "core/qvoemconfig.h"
#include "stats/cybehaviorlib.h"
#include "ui/main/qvballanimationitem.h"
#include "ui/main/qvqrcodeitem2.h"
#include "ui/main/qvwaitinginfoitem.h"
#include "ui/main/qvwaitinginfostaticpixmapitem.h"
#include "ui/main/qvwaitingtitleitemh.h"
#include "ui/main/rowkeys.h"
#include "ui/main/uifunctypes.h"
#include "ui/toolkit/controlsettingbtn.h"
#include "ui/toolkit/qvbackgroundanimationpage.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QNetworkInterface>

namespace {

// Shared by every scene in the process. While it is empty, currentAddresses() asks the network
// interfaces directly.
QVWaitingScene::AddressSource g_addressSource;

QList<QHostAddress> currentAddresses()
{
    return g_addressSource ? g_addressSource() : QNetworkInterface::allAddresses();
}

// The page's own texts are translated in the context "QGraphicsScene".
QString waitingTextSource()
{
    return QCoreApplication::translate("QGraphicsScene", "Waiting to be projected...");
}

QString cannotReceiveText()
{
    return QCoreApplication::translate("QGraphicsScene", "Cannot receive: ports in use");
}

QString downloadText()
{
    return QCoreApplication::translate("QGraphicsScene", "Download : %1")
        .arg(QVOEMConfig::GetInstance()->m_DownLoadShowedAddress);
}

QString scanText()
{
    return QCoreApplication::translate("QGraphicsScene", "Scan DownLoad");
}

QString resolutionFormat()
{
    return QCoreApplication::translate("QGraphicsScene", "%1x%2");
}

// Peers expect the same loose test as the device record uses: a text prefix,
// so 100.x and 172.2.x pass as well.
bool qualifies(const QHostAddress &address)
{
    if (address.protocol() != QAbstractSocket::IPv4Protocol || address == QHostAddress(QHostAddress::LocalHost))
        return false;
    const QString text = address.toString();
    return text.startsWith(QLatin1String("192")) || text.startsWith(QLatin1String("172"))
        || text.startsWith(QLatin1String("10"));
}

} // namespace

void QVWaitingScene::setAddressSource(AddressSource source)
{
    g_addressSource = std::move(source);
}

QString QVWaitingScene::addressText(const QList<QHostAddress> &addresses)
{
    QStringList shown;
    for (const QHostAddress &address : addresses) {
        if (!qualifies(address))
            continue;
        shown.append(address.toString());
        if (shown.size() == 2)
            break;
    }
    return shown.join(QStringLiteral("  |  "));
}

QVWaitingScene::QVWaitingScene(int w, int h, QObject *parent)
    : QGraphicsScene(parent)
{
    setSceneRect(0, 0, w, h);
    const DeviceInfo *local = AppGlobalData::d()->getLocalDevice();
    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    const QString appPath = QVUIDataManager::getAppPath();

    // The sizes and positions given to the items here are provisional; updateUIPos() at the end of
    // the constructor replaces them for the items in the layout table.
    titleItem = new QVWaitingTitleItemH(200, 20, appPath, nullptr);
    titleItem->setFont(ui->titleFont);
    connect(titleItem, &QVWaitingTitleItemH::sigToSetting, this, &QVWaitingScene::slotToSettingPage);
    addItem(titleItem);

    infoItem = new QVWaitingInfoitem(ui->bottomBarWidth, ui->waitingInfoHeight,
                                     appPath + waitingOsIconPath(local->deviceType), nullptr);
    connect(infoItem, &QVWaitingInfoitem::allowFoundStateChanged, this, &QVWaitingScene::onAllowFoundItemStatueChanged);
    infoItem->setInfoName(local->name);
    infoItem->setInfoResolution(resolutionFormat().arg(uint(local->screens[0].width)).arg(uint(local->screens[0].height)));
    infoItem->setInfoIP(addressText(local->ipList));
    addItem(infoItem);

    waitingTextItem = new QVWaitingInfoStaticPixmapItem(400, 48, nullptr);
    waitingTextItem->setInfo(waitingTextSource());
    waitingTextItem->setPos(50, 50);
    addItem(waitingTextItem);

    ballItem = new QVBallAnimationItem(400, 48, nullptr);
    ballItem->setPos(50, 50);
    addItem(ballItem);

    qrItem = new QVQRCodeItem2(300, 50, appPath + QStringLiteral("/skin/") + QVOEMConfig::GetInstance()->m_2DCodePic,
                               appPath + QStringLiteral("/skin/version_cion.png"), nullptr);
    qrItem->setBottomText(downloadText());
    qrItem->setScanText(scanText());
    addItem(qrItem);

    // The page gives the slideshow no pictures: it stays empty behind the items.
    backgroundItem = new QVBackgroundAnimationPage(nullptr);
    // Below the default z value of 0, so the slideshow stays behind the other items whatever the
    // order of insertion.
    backgroundItem->setZValue(-1);
    addItem(backgroundItem);

    // Runs last because the layout dereferences the title, information, ball, text and code items.
    updateUIPos();
}

// Items passed to addItem() belong to the scene, and the base class deletes them.
QVWaitingScene::~QVWaitingScene() = default;

void QVWaitingScene::resize(int w, int h)
{
    // The scene rectangle goes first, since updateUIPos() reads both the orientation and the sizes
    // from it.
    setSceneRect(0, 0, w, h);
    // In device pixels, as a projecting sender would see this screen.
    const double ratio = QApplication::desktop()->devicePixelRatio();
    // A 960 by 540 scene at a ratio of 2 is shown as 1920x1080. This replaces the resolution that
    // the constructor took from the device record.
    infoItem->setInfoResolution(resolutionFormat().arg(w * ratio).arg(h * ratio));
    updateUIPos();
    backgroundItem->resetAnimation();
}

void QVWaitingScene::updateUIPos()
{
    const QRectF rect = sceneRect();
    // A square scene counts as vertical.
    if (rect.width() > rect.height())
        updateHorizontalUIPos();
    else
        updateVerticalUIPos();
}

void QVWaitingScene::updateHorizontalUIPos()
{
    layoutItems(0);
}

void QVWaitingScene::updateVerticalUIPos()
{
    layoutItems(1);
}

// Column 0 holds the fractions for a wide scene, column 1 those for a tall or square one. Even
// rows are fractions of the width and odd rows of the height, in groups of four per item: x, y,
// width, height. A fraction of 0.25 on a width of 1001 gives 250.
void QVWaitingScene::layoutItems(int column)
{
    const QRectF rect = sceneRect();
    const int W = int(rect.width());
    const int H = int(rect.height());
    const float(&table)[16][2] = QVUIDataManager::GetInstance()->waitingSceneLayout;
    // Each product in double precision from the single-precision fraction, truncated.
    auto across = [&](int row) { return int(double(table[row][column]) * W); };
    auto down = [&](int row) { return int(double(table[row][column]) * H); };

    // The title band is not in the table. A 1920 by 1080 scene gets a band of 108, a 1080 by 1920
    // one a band of 144.
    const float bandFraction = column == 0 ? 0.1f : 0.075f;
    titleItem->setPos(0, 0);
    titleItem->resize(W, int(double(bandFraction) * H));

    infoItem->setPos(across(0), down(1));
    infoItem->resize(across(2), down(3));

    ballItem->resize(across(10), down(11));
    ballItem->setPos(across(8), down(9));

    waitingTextItem->setPos(across(4), down(5));
    waitingTextItem->resize(across(6), down(7));

    qrItem->setPos(across(12), down(13));
    qrItem->resize(across(14), down(15));
}

void QVWaitingScene::setDeviceName(const QString &name)
{
    infoItem->setInfoName(name);
    update();
}

void QVWaitingScene::updateAllowBtnStatue(bool checked)
{
    infoItem->setAllowFoundBtnState(checked);
}

// Picks the waiting line from m_canReceive, so a language change while the ports are in use keeps
// the warning and only translates it.
void QVWaitingScene::applyTexts()
{
    qrItem->setBottomText(downloadText());
    qrItem->setScanText(scanText());
    waitingTextItem->setInfo(m_canReceive ? waitingTextSource() : cannotReceiveText());
}

void QVWaitingScene::retranslateUi()
{
    infoItem->retranslateUi();
    applyTexts();
}

void QVWaitingScene::setCanReceive(bool canReceive)
{
    // An unchanged state returns early, so repeated reports do not reset the texts and repaint.
    if (canReceive == m_canReceive)
        return;
    m_canReceive = canReceive;
    applyTexts();
}

void QVWaitingScene::slotReflushIp()
{
    const QString text = addressText(currentAddresses());
    // Runs every second while online; repaint only on a change.
    if (text != infoItem->infoIP())
        infoItem->setInfoIP(text);
}

void QVWaitingScene::onAllowFoundItemStatueChanged(bool bChecked)
{
    // Listeners are told first; the behaviour record follows once directly connected slots have
    // returned.
    emit allowFoundStatuechanged(bChecked);
    QVUIDataManager::GetInstance()->recordBehavior(Behavior_WaitingAllowFound);
}

void QVWaitingScene::slotToSettingPage()
{
    emit clickedFunc(BottomFunc_Setting);
    QVUIDataManager::GetInstance()->recordBehavior(Behavior_OpenSetting);
}

// Pauses and resumes work on the ball and the background together, so startAnimation() and
// stopAnimation() must stay matched.
void QVWaitingScene::startAnimation()
{
    ballItem->setPaused(false);
    backgroundItem->setPaused(false);
}

void QVWaitingScene::stopAnimation()
{
    ballItem->setPaused(true);
    backgroundItem->setPaused(true);
}

void QVWaitingScene::myKeyReleaseEvent(QKeyEvent *event)
{
    walkRow(this, event);
}

void QVWaitingScene::doEnter(QKeyEvent *)
{
    ControlSettingBtn *allowFound = infoItem->allowFoundBtn();
    // Enter acts only while the switch really holds the keyboard focus, not merely because
    // focusItem points to it.
    if (allowFound->hasFocus())
        allowFound->btnClicked();
}

void QVWaitingScene::doLeft(QKeyEvent *event)
{
    step(false, event);
}

void QVWaitingScene::doRight(QKeyEvent *event)
{
    step(true, event);
}

// The page has one control: either way a key focuses it, or moves on from it.
void QVWaitingScene::step(bool next, QKeyEvent *event)
{
    // A set focusItem means an earlier key already stopped at the switch, so this one leaves the
    // page. From a fresh page, two presses to the right first focus the switch, then emit
    // signalNextWidgetFocus.
    if (focusItem) {
        focusItem->clearFocus();
        // Cleared before the signal goes out, so a slot that sends a key back here starts from the
        // unfocused state.
        focusItem = nullptr;
        if (next)
            emit signalNextWidgetFocus(event);
        else
            emit signalPreWidgetFocus(event);
        return;
    }
    focusItem = infoItem->allowFoundBtn();
    focusItem->setFocus(Qt::OtherFocusReason);
}

void QVWaitingScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsItem *item = itemAt(event->scenePos(), QTransform());
    // The type test is what makes the static_cast below valid; a release over another kind of item
    // goes straight to the base class.
    if (item && item->type() == ControlSettingBtn::ControlSettingBtnType) {
        auto *row = static_cast<ControlSettingBtn *>(item);
        // The limits below are in the row's own coordinates. For a row 400 wide and 40 high, the
        // track lies strictly between x = 280 and x = 380.
        const QPointF at = row->mapFromScene(event->scenePos());
        const double W = row->boundingRect().width();
        const double H = row->boundingRect().height();
        switch (row->btnMode()) {
        case ControlSettingBtn::Mode_Switch:
            // Only a release on the knob's track toggles the switch.
            if (at.x() > W - 2.5 * H - 20 && at.x() < W - 20)
                row->btnClicked();
            break;
        // A click in an edit row must not trigger the button action; the release still reaches the
        // base class below.
        case ControlSettingBtn::Mode_LineEdit:
            break;
        case ControlSettingBtn::Mode_Plain:
        case ControlSettingBtn::Mode_Status:
        case ControlSettingBtn::Mode_Icon:
            row->btnClicked();
            break;
        default:
            break;
        }
    }
    // The base class also needs the release, to deliver it to the item that grabbed the mouse and
    // to end that grab.
    QGraphicsScene::mouseReleaseEvent(event);
}
