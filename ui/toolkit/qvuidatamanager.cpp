/*
 * Loads and saves the start settings, switches the translations, derives the layout metrics from
 * the screen size and reports usage times. The single instance is created on first use and reads
 * its settings in the constructor. initLanguageModule() has to run before translations can change,
 * because reloadTranslate() does nothing without an application. initUIDataModule() creates the
 * usage recorder once and computes the metrics anew on each call; until then the sizes are 0 and
 * usage events are dropped. Settings and language files are both found through getAppPath().
 */
#include "ui/toolkit/qvuidatamanager.h"

#include "core/qvoemconfig.h"
#include "platform/files/safefiles.h"
#include "stats/cybehaviorlib.h"

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSettings>

#include <cstdlib>

namespace {

// Per LanguageIndex: the two application translations and Qt's own (loaded
// but never installed, so Qt's standard texts stay untranslated).
const QString g_language[3] = {
    QStringLiteral("/Language/Language_zh_SM.qm"),
    QStringLiteral("/Language/Language_zh_TR.qm"),
    QStringLiteral("/Language/Language_eng.qm"),
};
const QString g_language2[3] = {
    QStringLiteral("/Language/Chinese.qm"),
    QStringLiteral("/Language/ChineseTR.qm"),
    QStringLiteral("/Language/English.qm"),
};
const QString g_qtLanguage[3] = {
    QStringLiteral("/Language/qt_zh_CN.qm"),
    QStringLiteral("/Language/qt_zh_TW.qm"),
    QString(),
};

const char kKeyBeSender[] = "/init/BeSender";
const char kKeyProjectionMode[] = "/init/ProjectionMode";
const char kKeyShowHelpTipBar[] = "/init/ShowHelpTipBar";
const char kKeyLanguageType[] = "/language/Type";

const char kRootHelpUrl[] = "https://www.quorvel.example/help/root-authority.html";

QString g_appPathOverride;

// What is not a small regular file is set aside and the defaults apply; what
// cannot be moved is left alone (an empty path keeps the values in memory).
QString settingsPath()
{
    // Runs before each QSettings object is opened, for reading and for writing alike.
    const QString path = QVUIDataManager::getAppPath() + QStringLiteral("/config.ini");
    if (platform::prepareFileForReading(path, platform::MaxSettingsFileBytes) == platform::FileAtPath::InTheWay)
        return QString();
    return path;
}

// Height steps of the metric table: < 500, < 600, < 700, < 768, < 1080, >= 1080.
int heightStep(int h)
{
    // The bounds are exclusive: 767 gives step 3, 768 gives step 4 and 1080 gives step 5.
    if (h < 500)
        return 0;
    if (h < 600)
        return 1;
    if (h < 700)
        return 2;
    if (h < 768)
        return 3;
    if (h < 1080)
        return 4;
    return 5;
}

} // namespace

QVUIDataManager *QVUIDataManager::m_pInstance = nullptr;

QVUIDataManager *QVUIDataManager::GetInstance()
{
    // Nothing locks here, so the first call must not run on two threads at once.
    if (!m_pInstance) {
        m_pInstance = new QVUIDataManager;
        // Each newly created instance registers the hook again. That does no harm, as Release() on
        // a null pointer deletes nothing.
        std::atexit(&QVUIDataManager::Release);
    }
    return m_pInstance;
}

void QVUIDataManager::Release()
{
    delete m_pInstance;
    // Clearing the pointer lets a later GetInstance() build a new instance and keeps a second
    // Release() from deleting twice.
    m_pInstance = nullptr;
}

QString QVUIDataManager::getAppPath()
{
    if (!g_appPathOverride.isEmpty())
        return g_appPathOverride;
    return QCoreApplication::applicationDirPath();
}

void QVUIDataManager::setAppPathOverride(const QString &path)
{
    // Affects only paths built afterwards. The constructor already reads config.ini, so set this
    // before the first GetInstance(), or call initConfigValue() again.
    g_appPathOverride = path;
}

QVUIDataManager::QVUIDataManager()
{
    initConfigValue();
}

QVUIDataManager::~QVUIDataManager()
{
    // The recorder belongs to this instance, which creates it in initUIDataModule().
    delete behaviorLib;
    behaviorLib = nullptr;
}

void QVUIDataManager::initConfigValue()
{
    // Missing keys give sender on, projection mode 0 and the help bar shown.
    QSettings settings(settingsPath(), QSettings::IniFormat);
    beSender = settings.value(kKeyBeSender, true).toBool();
    projectionMode = settings.value(kKeyProjectionMode, 0).toInt();
    showHelpTipBar = settings.value(kKeyShowHelpTipBar, true).toBool();
}

void QVUIDataManager::saveConfigValue()
{
    // The language choice is not written here; setLanguageType() stores it at once. The values
    // reach the file at the latest when the QSettings object is destroyed.
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(kKeyBeSender, beSender);
    settings.setValue(kKeyProjectionMode, projectionMode);
    settings.setValue(kKeyShowHelpTipBar, showHelpTipBar);
}

// An explicit choice wins over the locale. With type -1, zh_CN gives 0, zh_TW and other Chinese
// locales outside China give 1, and de_DE gives 2.
int QVUIDataManager::resolveLanguageIndex(int type, const QLocale &locale)
{
    if (type >= Language_Simplified && type <= Language_English)
        return type;
    if (locale.language() != QLocale::Chinese)
        return Language_English;
    return locale.country() == QLocale::China ? Language_Simplified : Language_Traditional;
}

// Keeps the choice and the resulting language apart. With -1 on an English system the type stays
// -1 while the index becomes 2, so saving the type keeps "follow the system" rather than fixing
// English.
void QVUIDataManager::applyLanguage(int type)
{
    // A stored value outside the three tables follows the system.
    languageType = (type >= Language_Simplified && type <= Language_English) ? type : -1;
    languageIndex = resolveLanguageIndex(languageType, QLocale::system());
}

void QVUIDataManager::initLanguageModule(QApplication *app)
{
    // Must be set before reloadTranslate() below, which returns early while it is null.
    application = app;
    // Fallback for a program that forgets the explicit Release(): still runs
    // inside the application's destructor, unlike the atexit hook.
    static bool postRoutineAdded = false;
    // Qt does not check post routines for duplicates, so the static flag keeps repeated calls from
    // adding Release() again.
    if (app && !postRoutineAdded) {
        qAddPostRoutine(&QVUIDataManager::Release);
        postRoutineAdded = true;
    }
    QSettings settings(settingsPath(), QSettings::IniFormat);
    applyLanguage(settings.value(kKeyLanguageType, -1).toInt());
    reloadTranslate();
}

void QVUIDataManager::setLanguageType(int type)
{
    applyLanguage(type);
    {
        // The inner scope destroys the QSettings object, and so writes the choice out, before the
        // translations are reloaded.
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(kKeyLanguageType, languageType);
    }
    reloadTranslate();
}

void QVUIDataManager::reloadTranslate()
{
    if (!application || languageIndex < 0 || languageIndex > 2)
        return;
    const QString base = getAppPath();

    // Qt keeps a list of installed translators and does not look for
    // duplicates: take ours out before loading the new language.
    QCoreApplication::removeTranslator(&appTranslator2);
    // If the file fails to load, nothing is installed and its texts appear in the source language.
    if (appTranslator2.load(base + g_language2[languageIndex]))
        QCoreApplication::installTranslator(&appTranslator2);

    // Qt asks the translator installed last first, so where both files hold a text, this one wins.
    QCoreApplication::removeTranslator(&appTranslator);
    if (appTranslator.load(base + g_language[languageIndex]))
        QCoreApplication::installTranslator(&appTranslator);

    if (!g_qtLanguage[languageIndex].isEmpty()) {
        QTranslator qtTranslator;
        qtTranslator.load(base + g_qtLanguage[languageIndex]);
    }
}

// A size of 0 x 0 means "use the primary screen"; if either value is not zero, both are taken as
// given. May be called again when the size changes: the recorder is kept and the metrics are
// overwritten.
void QVUIDataManager::initUIDataModule(int width, int height)
{
    platform = QStringLiteral("mac");

    const QVOEMConfig *oem = QVOEMConfig::GetInstance();
    if (!behaviorLib) {
        behaviorLib = new CYBehaviorLib;
        QString address;
        if (oem->m_PassageType == 0)
            address = oem->m_BehaviorAddress_china;
        else if (oem->m_PassageType == 1)
            address = oem->m_BehaviorAddress_foreign;
        else
            address = QVOEMConfig().m_BehaviorAddress_china; // the built-in default
        behaviorLib->initLib(oem->m_AppName, oem->m_AppVersionNumber, platform, address,
                             QStringLiteral("hello world"));
    }

    if (width != 0 || height != 0) {
        screenWidth = width;
        screenHeight = height;
    } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect geometry = screen->geometry();
        // QRect::right() is left + width - 1, hence the + 1: a 1920 wide screen at x 0 has right
        // 1919.
        screenWidth = geometry.right() - geometry.left() + 1;
        screenHeight = geometry.bottom() - geometry.top() + 1;
    } else {
        screenWidth = 0;
        screenHeight = 0;
    }

    const int W = screenWidth;
    const int H = screenHeight;
    // One step picks from all the tables, so they need six entries each. A height of 900 gives
    // step 4: bars of 70, rows of 56 and a small font of 12 points.
    const int step = heightStep(H);
    static const int barHeights[6] = { 60, 60, 60, 60, 70, 100 };
    static const int infoHeights[6] = { 180, 200, 200, 280, 280, 280 };
    static const int smallPoints[6] = { 8, 8, 10, 10, 12, 12 };
    static const int rowHeights[6] = { 46, 46, 46, 46, 56, 60 };
    static const int viewerTitleHeights[6] = { 48, 48, 48, 48, 54, 60 };

    senderTipHeight = barHeights[step];
    titleBarHeight = barHeights[step];
    waitingInfoHeight = infoHeights[step];
    smallFont = QFont(QStringLiteral("Arial"), smallPoints[step], 63, false);
    settingRowHeight = rowHeights[step];
    viewerTitleHeight = viewerTitleHeights[step];

    // Copies of the bar height, so they have to follow its assignment above.
    titleButtonHeight = titleBarHeight;
    titleRightButtonWidth = titleBarHeight;
    titleButtonWidth = 140;
    titleLogoWidth = 200;
    titleMargin = 10;
    titleFont = QFont(QStringLiteral("微软雅黑"), 20, 63, false);
    titleBigFont = QFont(QStringLiteral("微软雅黑"), 26, 75, false);
    titleTextColor = QColor(255, 255, 255, 255);
    bottomBarWidth = 450;
    settingRowWidth = 900;
    normalFont = QFont(QStringLiteral("Arial"), 12, 50, false);
    exitButtonWidth = 440;
    languageListTop = 40;
    aboutTopMargin = 60;
    aboutBottomMargin = 60;
    aboutLogoWidth = 180;
    aboutLogoHeight = 150;
    aboutItemSpacing = 40;
    versionText = QStringLiteral("V ") + oem->m_AppVersionNumber;
    messageBoxWidth = 450;
    messageBoxHeight = 250;
    viewerButtonMargin = 35;

    // A width of 1280 gives 4 columns, 1366 gives 5 and 1920 gives 6.
    senderColumnCount = W <= 1280 ? 4 : (W < 1920 ? 5 : 6);
    // Using the longer and shorter side makes both counts independent of the current orientation:
    // 1920 x 1080 and 1080 x 1920 both give 6 landscape and 4 portrait columns.
    const int larger = qMax(W, H);
    const int smaller = qMin(W, H);
    landscapeColumnCount = larger <= 1439 ? 4 : (larger <= 1679 ? 5 : 6);
    portraitColumnCount = smaller <= 719 ? 2 : (smaller <= 1079 ? 3 : 4);

    // The waiting page's places on a 1920 x 1080 page (x over 1920, y over
    // 1080) and on a 1080 x 1920 one. The repeating fractions are the exact
    // ratios rounded once to float, not six-digit decimals: 450/1080 must stay
    // just below 5/12 so that a 1080 high page truncates it to 449.
    static const float layout[16][2] = {
        { 0.25f, 92.25f / 1080 },        { 137.25f / 1080, 0.1375f }, { 0.5f, 900.0f / 1080 },
        { 450.0f / 1080, 0.36875f },     { 0.25f, 0.25f },            { 0.56875f, 0.5375f },
        { 0.5f, 0.5f },                  { 0.0375f, 0.03125f },       { 0.375f, 315.0f / 1080 },
        { 585.0f / 1080, 0.5125f },      { 0.25f, 450.0f / 1080 },    { 0.025f, 0.01875f },
        { 0.25375f, 90.0f / 1080 },      { 832.5f / 1080, 0.8f },     { 0.5f, 900.0f / 1080 },
        { 130.5f / 1080, 0.09625f },
    };
    for (int i = 0; i < 16; ++i) {
        waitingSceneLayout[i][0] = layout[i][0];
        waitingSceneLayout[i][1] = layout[i][1];
    }

    rootUrl = QString::fromLatin1(kRootHelpUrl);
}

// Reports the span as "start-end" in seconds, for example "1000-1060" for one minute. The start is
// passed by reference and reset to 0 even without a recorder, so a second call for the same
// projection reports nothing.
void QVUIDataManager::endTiming(qint64 &startTime, int expansionId)
{
    if (startTime == 0)
        return;
    const QString text = QStringLiteral("%1-%2")
                             .arg(quint64(startTime))
                             .arg(quint64(QDateTime::currentDateTime().toSecsSinceEpoch()));
    if (behaviorLib)
        behaviorLib->addExpansion(expansionId, text);
    startTime = 0;
}

void QVUIDataManager::endProjectionTiming()
{
    endTiming(projectionStartTime, Expansion_ProjectionTime);
}

void QVUIDataManager::endBeProjectionTiming()
{
    endTiming(beProjectionStartTime, Expansion_BeProjectionTime);
}

void QVUIDataManager::recordBehavior(int id)
{
    if (behaviorLib)
        behaviorLib->activateBehavior(id);
}
