#pragma once

#include "core/argumentvector.h"
#include "core/deviceinfo.h"
#include "core/localenvironment.h"
#include "core/ports.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QUuid>
#include <memory>

class MacScreenSaver;
class QSettings;

// This installation's id, carried in every LAN message; replaced by the
// persisted one when the local device record is collected.
extern QUuid appUID;
// The application directory, set at start-up.
extern QString writablePath;
// Keeps the display awake; created with the shared state, lives for the whole process.
extern MacScreenSaver *mss;
// The platform code this build reports to peers. Peers know the Mac code only.
extern int gDeviceType;

// The process-wide state: the local device, the remote devices heard on the
// LAN, the user settings and the RFB client's target.
class AppGlobalData : public QObject
{
    Q_OBJECT
public:
    // The one instance, created on first use (after the application object)
    // and destroyed at exit; its destructor touches no GUI object.
    static AppGlobalData *d();

    AppGlobalData();
    ~AppGlobalData() override;

    DeviceInfo *getLocalDevice() { return &localDevice; }
    // Owns the records; whoever removes one deletes it.
    QMap<QUuid, DeviceInfo *> *getRemoteDevices() { return &remoteDevices; }
    void clearRemoteDevices();
    DeviceInfo *getDeviceInfoFromUID(const QUuid &uid) const;
    // The first record in id order with that address.
    DeviceInfo *getDeviceInfoFromHostAddr(const QHostAddress &addr) const;
    bool getUidFromHostAddr(const QHostAddress &addr, QUuid &out) const;

    QString getHost() const { return host; }
    int getPort() const { return port; }
    void setHost(const QString &h) { host = h; }
    void setPort(int p) { port = p; }
    // The RFB client's arguments as an owned, null-terminated vector; null when
    // there are none.
    std::unique_ptr<ArgumentVector> getArgv() const;

    int isRoot() const { return root; }
    void setRoot(int r) { root = r; }

    // User settings: each getter reads the file, each setter writes one key.
    bool getOperate() const;
    void setOperate(bool on);
    bool getShareIn() const;
    void setShareIn(bool on);
    bool getAutoRun() const;
    void setAutoRun(bool on);
    bool getAppleAirplay() const;
    void setAppleAirplay(bool on);
    bool getStartMini() const;
    void setStartMini(bool on);
    bool getFoundout() const;
    void setFoundout(bool on);
    QString getDeviceName() const;
    void setDeviceName(const QString &name);

    // false keeps the display awake.
    void setScreenSaver(bool enabled);

    // Builds the local record and the persistent id; opens the settings file on
    // first use.
    void collectLocalDeviceInfo();
    void collectLocalDeviceInfo(const LocalEnvironment &env);

    // n characters of [a-zA-Z0-9].
    static QString getRandomString(int n);
    // "config.ini" in the data folder, made safe to read: what is not a small
    // regular file is set aside first. Empty when something unmovable is there.
    static QString userSettingsFile(const QString &dataPath);

    // Kept for the callers that expect them; nothing to do on this platform.
    void autorunForWin(bool) {}
    int runasAdmin(const QString &) { return 0; }
    void launchProg(const QString &) {}

    // Refilled by the viewer before each connection; handed out by getArgv().
    QStringList args;

private:
    QVariant setting(const QString &key, const QVariant &fallback) const;
    void setSetting(const QString &key, const QVariant &value);

    int port = port_tcp_local;
    QString host = QStringLiteral("127.0.0.1");
    QMap<QUuid, DeviceInfo *> remoteDevices;
    DeviceInfo localDevice;
    std::unique_ptr<QSettings> settings;
    int root = 1;
};
