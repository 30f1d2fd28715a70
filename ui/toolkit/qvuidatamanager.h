#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTranslator>

class CYBehaviorLib;
class QApplication;
class QLocale;

// The one process-wide store of the interface's shared values: the UI start
// settings, the installed translators, the screen-derived metrics and fonts,
// the usage recorder and the projection start times. Pages read the members
// directly.
class QVUIDataManager
{
public:
    enum LanguageIndex { Language_Simplified = 0, Language_Traditional = 1, Language_English = 2 };
    enum ProjectionMode { Projection_ScreenFirst = 0, Projection_PhotoFirst = 1 };

    static QVUIDataManager *GetInstance();
    // Frees the instance. The program never calls it itself: initLanguageModule
    // registers it as a post routine, so it runs inside the application's
    // destructor while the application still exists; an atexit hook frees an
    // instance made without an application. Tests call it to start afresh.
    static void Release();
    static QString getAppPath();
    // Points getAppPath() somewhere else (tests); an empty path restores the default.
    static void setAppPathOverride(const QString &path);
    // The LanguageIndex for a stored choice: -1 (and anything outside 0..2)
    // follows `locale`.
    static int resolveLanguageIndex(int type, const QLocale &locale);

    void initConfigValue();
    void saveConfigValue();
    void initLanguageModule(QApplication *app);
    void setLanguageType(int type);
    void reloadTranslate();
    void initUIDataModule(int width, int height);
    void endProjectionTiming();
    void endBeProjectionTiming();
    // Counts one usage event with the recorder, when there is one.
    void recordBehavior(int id);

    QTranslator appTranslator;
    QTranslator appTranslator2;
    QApplication *application = nullptr;
    int languageIndex = -1;
    int languageType = -1;
    bool beSender = true;
    int projectionMode = Projection_ScreenFirst;
    QString platform;
    int screenWidth = 0;
    int screenHeight = 0;
    int senderTipHeight = 0;
    int titleBarHeight = 0;
    int titleButtonWidth = 0;
    int titleButtonHeight = 0;
    int titleLogoWidth = 0;
    int titleMargin = 0;
    QFont titleFont;
    QColor titleTextColor;
    QFont titleBigFont;
    int bottomBarWidth = 0;
    int waitingInfoHeight = 0;
    QFont smallFont;
    int settingRowWidth = 0;
    int settingRowHeight = 0;
    QFont normalFont;
    int exitButtonWidth = 0;
    int languageListTop = 0;
    int aboutTopMargin = 0;
    int aboutBottomMargin = 0;
    int aboutLogoWidth = 0;
    int aboutLogoHeight = 0;
    int aboutItemSpacing = 0;
    QString versionText;
    int messageBoxWidth = 0;
    int messageBoxHeight = 0;
    int viewerButtonMargin = 0;
    int viewerTitleHeight = 0;
    int senderColumnCount = 0;
    int landscapeColumnCount = 0;
    int portraitColumnCount = 0;
    int titleRightButtonWidth = 0;
    float waitingSceneLayout[16][2] = {};
    QString rootUrl;
    CYBehaviorLib *behaviorLib = nullptr;
    bool showHelpTipBar = true;
    // Seconds since 1970 (UTC); 0 = not timing. 64-bit so that times past 2038 fit.
    qint64 projectionStartTime = 0;
    qint64 beProjectionStartTime = 0;

private:
    QVUIDataManager();
    ~QVUIDataManager();
    QVUIDataManager(const QVUIDataManager &) = delete;
    QVUIDataManager &operator=(const QVUIDataManager &) = delete;

    void applyLanguage(int type);
    void endTiming(qint64 &startTime, int expansionId);

    static QVUIDataManager *m_pInstance;
};
