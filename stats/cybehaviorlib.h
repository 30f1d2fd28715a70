#pragma once

#include <QString>
#include <QVector>

#include <memory>

class CYBaseInfoManager;
class CYBehaviorFileLoader;
class CYHttpPostMode;

// What the pages count with CYBehaviorLib::activateBehavior.
enum Behavior_Type {
    Behavior_WaitingAllowFound = 0,
    Behavior_BottomMinimum = 1,
    Behavior_BottomRoleSwitch = 2,
    Behavior_OpenSetting = 3,
    Behavior_TitleBack = 4,
    Behavior_TitleUpdate = 5,
    Behavior_DeviceNameChanged = 6,
    Behavior_SetAllowFound = 7,
    Behavior_SetAllowControl = 8,
    Behavior_SetBoot = 9,
    Behavior_SetAirplay = 10,
    Behavior_SetMin = 11,
    Behavior_SetLanguage = 12,
    Behavior_SetUpdate = 13,
    Behavior_SetAbout = 14,
    Behavior_SetExit = 15,
    Behavior_LanguageAuto = 16,
    Behavior_LanguageSimplified = 17,
    Behavior_LanguageTraditional = 18,
    Behavior_LanguageEnglish = 19,
    Behavior_StartProjection = 20,
    Behavior_StopProjection = 21,
    Behavior_RotateScreen = 22,
    Behavior_OpenPhoto = 23,
};

// What CYBehaviorLib::addExpansion records: "start-end" in seconds since 1970.
enum Expansion_Type {
    Expansion_ProjectionTime = 1001,   // a projection this device sent
    Expansion_BeProjectionTime = 1002, // a projection this device received
};

struct S_InfoBehavior
{
    int id = 0;
    int count = 0;
};

// One expansion key ("exp1001") and its texts, stored joined by ",". Each text
// remembers the record revision it was added at, so that an acknowledged upload
// removes only the texts it carried.
struct S_Expansion
{
    struct Part
    {
        QString text;
        quint64 revision = 0;
    };

    S_Expansion() = default;
    S_Expansion(QString key, QString value, quint64 revision = 0);

    QString value() const;
    void append(const QString& text, quint64 revision);
    // Drops every text added at or before revision; true when none is left.
    bool dropUpTo(quint64 revision);

    QString key;
    QVector<Part> parts;
};

struct S_Info
{
    int post = 0;      // 1: the content as it stands was acknowledged by the server
    int startpost = 1; // not 0: upload at every start
    int endpost = 0;
    double OnlineTime = 0; // hours over all runs
    QString uuid;
    QString mac;
    QString appName;
    QString version;
    QString os;
    QString moblie;
    QVector<S_Expansion> expansions;
    QVector<S_InfoBehavior> behaviors;

    // Counts changes to what an upload carries; an upload remembers the value
    // it was built at and its acknowledgement is judged against it.
    quint64 revision = 0;
    quint64 markChanged()
    {
        post = 0;
        return ++revision;
    }
};

// Folder of the device-id file and the statistics file: <home>/.uuid.
extern QString g_HomePath;
// Sets g_HomePath from the home folder when it is still empty.
void initHomePath();
bool mkHomePath();

// The one object through which the program records usage. It counts actions
// and projection times, keeps them in the statistics file and uploads them at
// start and every hour.
class CYBehaviorLib
{
public:
    CYBehaviorLib();
    ~CYBehaviorLib();
    CYBehaviorLib(const CYBehaviorLib&) = delete;
    CYBehaviorLib& operator=(const CYBehaviorLib&) = delete;

    // An empty postAddress records and writes as usual but never uploads.
    void initLib(QString appName, QString version, QString os, QString postAddress, QString mobile);
    void activateBehavior(int id);
    void addExpansion(int id, QString value);

    void setTime(int minutes);
    void setStartPost(bool on);
    void setEndPost(bool on);
    QString getUUID() const;
    void post();
    void postUUID();

    CYBaseInfoManager* baseInfoManager() const { return manager.get(); }
    CYBehaviorFileLoader* fileLoader() const { return loader.get(); }
    CYHttpPostMode* httpPoster() const { return poster.get(); }

private:
    std::unique_ptr<CYBaseInfoManager> manager;
    std::unique_ptr<CYBehaviorFileLoader> loader;
    std::unique_ptr<CYHttpPostMode> poster;
};
