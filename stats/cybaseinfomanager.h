#pragma once

#include "stats/cybehaviorlib.h"

#include <QObject>
#include <QTimer>

#include <memory>

// Holds what the statistics say about the device and the program (device id,
// hardware address, identity texts, online time) and the one statistics
// record; decides when the record is written and uploaded.
class CYBaseInfoManager : public QObject
{
    Q_OBJECT
public:
    CYBaseInfoManager();
    ~CYBaseInfoManager() override;

    void checkUUID();
    static QString createUUID();
    QString getMac();
    QString getUUID() const { return uuid; }
    QString getAppName() const { return info->appName; }
    QString getVersion() const { return info->version; }
    QString getOS() const { return info->os; }
    S_Info* getInfo();

    void initLib(QString appName, QString version, QString os, QString mobile);
    void activateBehavior(int id);
    void addExpansion(int id, QString value);
    void getOnlineTime();
    void postByteArray();

    void setTime(int minutes);
    void setStartPost(bool on);
    void setEndPost(bool on);
    void setMac(QString address);
    void postUUID();

    // The first address that is neither empty nor all zeros, or an empty text.
    static QString chooseMac(const QStringList& addresses);
    // A stored device id is replaced only when it is "0" (a new file), empty or blank.
    static bool needsNewUUID(const QString& id);
    static QString uuidFilePath();
    // Fires every upload period (60 minutes) for the periodic upload.
    const QTimer& uploadTimer() const { return timer; }

signals:
    void emitPost();
    void readFile(S_Info* m_Info);
    void writeFile(S_Info* m_Info);
    void postUUID(QByteArray);

public slots:
    void onTimeOut();
    void onReadFileFinish();
    void onWriteFileFinish() {}
    void onReplyUUIDStr(QString) {}

private:
    void copyIdentity();

    QString mac;
    QString uuid;
    QString appName;
    QString version;
    QString os;
    QString mobile;
    qint64 startTime = 0; // monotonic ms from which the next online-time step counts
    std::unique_ptr<S_Info> info;
    QTimer timer;
    int interval = 60; // minutes between uploads
};
