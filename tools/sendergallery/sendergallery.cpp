// Renders the sender page as a person sees it, with the skin pictures and
// translations of an application directory:
//   sendergallery <application dir> <output dir>
// Pictures: three receiver cards (one of them projecting), the no-receiver
// panel and the offline panel, in English and simplified Chinese.

#include "core/appglobaldata.h"
#include "core/deviceinfo.h"
#include "ui/main/qvbasescene.h"
#include "ui/main/qvreceiveritem.h"
#include "ui/main/qvsenderpanelitem.h"
#include "ui/toolkit/qvuidatamanager.h"
#include "tools/gallerysupport/gallerysupport.h"

#include <QApplication>
#include <memory>

namespace {

gallery::Devices g_devices;

// The page view's size on a 1920x1080 screen: the title bar (100) above it.
const int kWidth = 1920;
const int kHeight = 980;

void save(QGraphicsScene &scene, const QString &name)
{
    QCoreApplication::processEvents(); // the page lays its cards out when the turn ends
    gallery::save(gallery::renderScene(scene, Qt::white), name);
}

DeviceInfo *receiver(const QString &name, const QString &ip, int type, QList<QSize> screens)
{
    return g_devices.add(name, QHostAddress(ip), type, screens);
}

void check(QVBaseScene &scene, const char *slot)
{
    QMetaObject::invokeMethod(&scene, slot);
}

void senderPage(const QString &suffix)
{
    QVBaseScene scene(kWidth - 2, kHeight - 2);
    scene.setOnlineProbe([] { return true; });
    scene.resize(kWidth, kHeight);

    DeviceInfo *room = receiver(QStringLiteral("Meeting Room TV"), QStringLiteral("192.168.1.20"), 0,
                                { QSize(1920, 1080), QSize(1280, 1024) });
    DeviceInfo *tablet = receiver(QStringLiteral("Anna's Tablet"), QStringLiteral("192.168.1.34"), 2,
                                  { QSize(2048, 1536) });
    DeviceInfo *laptop = receiver(QStringLiteral("Studio Laptop"), QStringLiteral("192.168.1.51"), 3,
                                  { QSize(2560, 1600) });
    for (DeviceInfo *device : { room, tablet, laptop })
        scene.addSenderItem(device);

    // This machine projects to the laptop.
    DeviceInfo *local = AppGlobalData::d()->getLocalDevice();
    local->sharingPoints = { SharingPointInfo(laptop->uid, laptop->ip) };
    local->peer = std::make_unique<SharingPointInfo>(laptop->uid, laptop->ip);
    laptop->shareState = ShareStateReceiving;
    scene.updateSenderItem(laptop);
    QCoreApplication::processEvents(); // a card follows its record once the turn ends
    check(scene, "checkCurState");
    check(scene, "checkCurReceiverNum");
    save(scene, QStringLiteral("sender_page") + suffix);

    // The card parts close up, the second screen of the first card chosen.
    QVReceiverItem *card = scene.senderPanel()->items().first();
    QGraphicsScene single(0, 0, 330, 330);
    single.setBackgroundBrush(QColor(240, 242, 245));
    auto *big = new QVReceiverItem(0);
    single.addItem(big);
    big->setDeviceInfo(card->deviceInfo());
    big->resize(300, 300);
    big->setPos(15, 15);
    save(single, QStringLiteral("card_idle") + suffix);
    big->setStateStyle_Projection();
    save(single, QStringLiteral("card_projecting") + suffix);
}

void statusPanels(const QString &suffix)
{
    bool online = true;
    QVBaseScene scene(kWidth - 2, kHeight - 2);
    scene.setOnlineProbe([&online] { return online; });
    scene.resize(kWidth, kHeight);
    check(scene, "checkCurReceiverNum");
    save(scene, QStringLiteral("no_receiver") + suffix);
    online = false;
    check(scene, "checkCurState");
    save(scene, QStringLiteral("offline") + suffix);

    // A portrait screen.
    QVBaseScene tall(1080, 1820);
    tall.setOnlineProbe([] { return true; });
    tall.resize(1080, 1820);
    check(tall, "checkCurReceiverNum");
    save(tall, QStringLiteral("no_receiver_portrait") + suffix);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (const int failed = gallery::start(argc, argv, "sendergallery", gallery::Oem::Defaults))
        return failed;

    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    ui->initLanguageModule(&app);
    ui->setLanguageType(QVUIDataManager::Language_English);
    ui->initUIDataModule(1920, 1080);
    senderPage(QString());
    statusPanels(QString());
    ui->setLanguageType(QVUIDataManager::Language_Simplified);
    senderPage(QStringLiteral("_zh_CN"));
    statusPanels(QStringLiteral("_zh_CN"));
    QVUIDataManager::Release();
    return gallery::exitCode();
}
