/*
 * Checks the process-wide UI data manager: sizes and column counts worked out from the screen
 * size, start-up settings in config.ini, the choice of language, projection timing and the target
 * of the statistics upload. GetInstance() reads the settings as it builds the manager, so a test
 * creates its temporary application folder, and any file in it, before that call. Some translation
 * tests leave the manager out and ask the shipped .qm files directly. The system locale is tested
 * in child processes, the upload through a proxy on this machine.
 */
#include "toolkittestsupport.h"

#include "core/qvoemconfig.h"
#include "stats/cybaseinfomanager.h"
#include "stats/cybehaviorlib.h"
#include "ui/toolkit/qvuidatamanager.h"

#include "tests/support/hostilefiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QNetworkProxy>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

// A shipped translation, built beside the program.
QString shippedQm(const QString &name)
{
    // The name comes without its extension, as in "English". The folder is a string literal from
    // the build, joined to "/Language/" at compile time.
    return QStringLiteral(QUORVEL_APP_DIR "/Language/") + name + QStringLiteral(".qm");
}

// The no-receiver advice, which names the long-term switch.
const char adviceSource[] = "1,Check whether the sender and receiver are connected in the same WIFI \n"
                            "2,Adjust the receiver equipment to the waiting page, or adjust "
                            "\"can be found long-term\" to open";

} // namespace

class tst_QVUIDataManager : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each data row, not just each function, so every row
    // builds a fresh manager and leaves none behind.
    void init() { QVUIDataManager::Release(); }
    void cleanup() { QVUIDataManager::Release(); }

    void metrics_data();
    void metrics();
    void fixedMetrics();
    void explicitSizeKeepsZeroHeight();
    void languageResolution_data();
    void languageResolution();
    void systemLocaleFromEnvironment_data();
    void systemLocaleFromEnvironment();
    void storedLanguageOutOfRange_data();
    void storedLanguageOutOfRange();
    void startSettingsRoundTrip();
    void unreadableSettingsGiveDefaults();
    void hostileSettingsFile_data();
    void hostileSettingsFile();
    void translatorSwap();
    void shippedTranslationsCoverToolkit_data();
    void shippedTranslationsCoverToolkit();
    void englishShowsTextsAsTheyStand_data();
    void englishShowsTextsAsTheyStand();
    void adviceNamesTheSwitchAsItShows_data();
    void adviceNamesTheSwitchAsItShows();
    void projectionTiming();
    void statisticsAddress_data();
    void statisticsAddress();
};

void tst_QVUIDataManager::metrics_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("titleBar");
    QTest::addColumn<int>("settingRow");
    QTest::addColumn<int>("viewerTitle");
    QTest::addColumn<int>("waitingInfo");
    QTest::addColumn<int>("smallPoint");
    QTest::addColumn<int>("senderColumns");
    QTest::addColumn<int>("landscapeColumns");
    QTest::addColumn<int>("portraitColumns");

    // The rows sit on both sides of each step. The bar, row and title sizes, the waiting text and
    // the small font follow the height, the sender columns the width, the landscape columns the
    // longer side and the portrait columns the shorter side.
    QTest::newRow("1366x768") << 1366 << 768 << 70 << 56 << 54 << 280 << 12 << 5 << 4 << 3;
    QTest::newRow("1920x1080") << 1920 << 1080 << 100 << 60 << 60 << 280 << 12 << 6 << 6 << 4;
    // Height steps in the waiting text: 180 up to 499, 200 from 500, 280 from 700. The small font
    // goes from 8 to 10 points at 600 and to 12 at 768.
    QTest::newRow("h499") << 800 << 499 << 60 << 46 << 48 << 180 << 8 << 4 << 4 << 2;
    QTest::newRow("h500") << 800 << 500 << 60 << 46 << 48 << 200 << 8 << 4 << 4 << 2;
    QTest::newRow("h599") << 1024 << 599 << 60 << 46 << 48 << 200 << 8 << 4 << 4 << 2;
    QTest::newRow("h600") << 1024 << 600 << 60 << 46 << 48 << 200 << 10 << 4 << 4 << 2;
    QTest::newRow("h699") << 1024 << 699 << 60 << 46 << 48 << 200 << 10 << 4 << 4 << 2;
    QTest::newRow("h700") << 1024 << 700 << 60 << 46 << 48 << 280 << 10 << 4 << 4 << 2;
    QTest::newRow("h767") << 1280 << 767 << 60 << 46 << 48 << 280 << 10 << 4 << 4 << 3;
    // One pixel short of 1080: the title bar is still 70, not 100, and the portrait columns are 3,
    // not 4.
    QTest::newRow("h1079") << 1920 << 1079 << 70 << 56 << 54 << 280 << 12 << 6 << 6 << 3;
    // Sender columns by width: 4 up to 1280, 5 from 1281 and 6 from 1920.
    QTest::newRow("w1280") << 1280 << 800 << 70 << 56 << 54 << 280 << 12 << 4 << 4 << 3;
    QTest::newRow("w1281") << 1281 << 800 << 70 << 56 << 54 << 280 << 12 << 5 << 4 << 3;
    QTest::newRow("w1919") << 1919 << 800 << 70 << 56 << 54 << 280 << 12 << 5 << 6 << 3;
    // Landscape columns by the longer side: 4 up to 1439, 5 from 1440 and 6 from 1680. Portrait
    // columns by the shorter side: 2 up to 719, 3 from 720 and 4 from 1080.
    QTest::newRow("max1439") << 1439 << 719 << 60 << 46 << 48 << 280 << 10 << 5 << 4 << 2;
    QTest::newRow("max1440,min720") << 1440 << 720 << 60 << 46 << 48 << 280 << 10 << 5 << 5 << 3;
    QTest::newRow("max1679") << 1679 << 900 << 70 << 56 << 54 << 280 << 12 << 5 << 5 << 3;
    QTest::newRow("max1680") << 1680 << 900 << 70 << 56 << 54 << 280 << 12 << 5 << 6 << 3;
    // Turned upright, the height of 1920 gives the large bars and the width of 1080 only 4 sender
    // columns. The other two counts match 1920 x 1080, since they look at the longer and shorter
    // side.
    QTest::newRow("portrait 1080x1920") << 1080 << 1920 << 100 << 60 << 60 << 280 << 12 << 4 << 6 << 4;
    QTest::newRow("portrait 720x1280") << 720 << 1280 << 100 << 60 << 60 << 280 << 12 << 4 << 4 << 3;
}

void tst_QVUIDataManager::metrics()
{
    QFETCH(int, w);
    QFETCH(int, h);
    toolkittest::AppDir appDir;
    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    ui->initUIDataModule(w, h);

    QCOMPARE(ui->screenWidth, w);
    QCOMPARE(ui->screenHeight, h);
    QTEST(ui->titleBarHeight, "titleBar");
    // Four sizes share one expected value: the tip height, the button height and the right
    // button's width move together with the title bar.
    QTEST(ui->senderTipHeight, "titleBar");
    QTEST(ui->titleButtonHeight, "titleBar");
    QTEST(ui->titleRightButtonWidth, "titleBar");
    QTEST(ui->settingRowHeight, "settingRow");
    QTEST(ui->viewerTitleHeight, "viewerTitle");
    QTEST(ui->waitingInfoHeight, "waitingInfo");
    QTEST(ui->smallFont.pointSize(), "smallPoint");
    QTEST(ui->senderColumnCount, "senderColumns");
    QTEST(ui->landscapeColumnCount, "landscapeColumns");
    QTEST(ui->portraitColumnCount, "portraitColumns");
}

void tst_QVUIDataManager::fixedMetrics()
{
    toolkittest::AppDir appDir;
    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    QVERIFY(!ui->behaviorLib);
    ui->initUIDataModule(1280, 720);

    QVERIFY(ui->behaviorLib);
    CYBehaviorLib *recorder = ui->behaviorLib;
    // The second call changes the size but must find and keep the existing recorder. The values
    // checked below are those after this call.
    ui->initUIDataModule(1920, 1080);
    QCOMPARE(ui->behaviorLib, recorder); // one recorder per process

    QCOMPARE(ui->platform, QStringLiteral("mac"));
    QCOMPARE(ui->titleButtonWidth, 140);
    QCOMPARE(ui->titleLogoWidth, 200);
    QCOMPARE(ui->titleMargin, 10);
    QCOMPARE(ui->bottomBarWidth, 450);
    QCOMPARE(ui->settingRowWidth, 900);
    QCOMPARE(ui->exitButtonWidth, 440);
    QCOMPARE(ui->languageListTop, 40);
    QCOMPARE(ui->aboutTopMargin, 60);
    QCOMPARE(ui->aboutBottomMargin, 60);
    QCOMPARE(ui->aboutLogoWidth, 180);
    QCOMPARE(ui->aboutLogoHeight, 150);
    QCOMPARE(ui->aboutItemSpacing, 40);
    QCOMPARE(ui->messageBoxWidth, 450);
    QCOMPARE(ui->messageBoxHeight, 250);
    QCOMPARE(ui->viewerButtonMargin, 35);
    QCOMPARE(ui->titleTextColor, QColor(255, 255, 255, 255));
    QCOMPARE(ui->versionText, QStringLiteral("V 2.1.4"));
    QVERIFY(!ui->rootUrl.isEmpty());

    QCOMPARE(ui->titleFont.family(), QStringLiteral("微软雅黑"));
    QCOMPARE(ui->titleFont.pointSize(), 20);
    // Weights are on Qt's scale of 0 to 99, where 50 is normal, 63 demi-bold and 75 bold.
    QCOMPARE(ui->titleFont.weight(), 63);
    QCOMPARE(ui->titleBigFont.pointSize(), 26);
    QCOMPARE(ui->titleBigFont.weight(), 75);
    QCOMPARE(ui->normalFont.family(), QStringLiteral("Arial"));
    QCOMPARE(ui->normalFont.pointSize(), 12);
    QCOMPARE(ui->normalFont.weight(), 50);
    QCOMPARE(ui->smallFont.weight(), 63);

    QCOMPARE(ui->waitingSceneLayout[0][0], 0.25f);
    // QCOMPARE allows floats a small relative difference, so these lines cannot tell a ratio from
    // its rounded decimal. The two whole-number checks at the end can.
    QCOMPARE(ui->waitingSceneLayout[0][1], 92.25f / 1080);
    QCOMPARE(ui->waitingSceneLayout[13][0], 832.5f / 1080);
    QCOMPARE(ui->waitingSceneLayout[15][1], 0.09625f);
    // The ratios, not their six-digit decimals: those would give 450 and 89.
    QCOMPARE(int(double(ui->waitingSceneLayout[3][0]) * 1080), 449);
    QCOMPARE(int(double(ui->waitingSceneLayout[12][1]) * 1080), 90);
}

void tst_QVUIDataManager::explicitSizeKeepsZeroHeight()
{
    toolkittest::AppDir appDir;
    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    // A zero height beside a real width is taken as given and falls into the lowest step of each
    // size; it is not replaced by the screen's height.
    ui->initUIDataModule(1024, 0);
    QCOMPARE(ui->screenWidth, 1024);
    QCOMPARE(ui->screenHeight, 0);
    QCOMPARE(ui->titleBarHeight, 60);
    QCOMPARE(ui->waitingInfoHeight, 180);
    QCOMPARE(ui->smallFont.pointSize(), 8);
    QCOMPARE(ui->portraitColumnCount, 2);

    // Both zero: the primary screen (800 x 600 on the offscreen platform).
    ui->initUIDataModule(0, 0);
    // Only above zero is asked for, so the test also passes on a platform with another screen
    // size.
    QVERIFY(ui->screenWidth > 0);
    QVERIFY(ui->screenHeight > 0);
}

void tst_QVUIDataManager::languageResolution_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("index");

    QTest::newRow("system zh_CN") << -1 << "zh_CN" << 0;
    QTest::newRow("system zh_TW") << -1 << "zh_TW" << 1;
    QTest::newRow("system zh_HK") << -1 << "zh_HK" << 1;
    // Among the Chinese locales only zh_CN gives 0; Taiwan, Hong Kong and Singapore give 1, and a
    // locale of another language gives 2.
    QTest::newRow("system zh_SG") << -1 << "zh_SG" << 1;
    QTest::newRow("system en_US") << -1 << "en_US" << 2;
    QTest::newRow("system de_DE") << -1 << "de_DE" << 2;
    // A stored 0, 1 or 2 wins over the locale. Any other number, as in the last three rows, is
    // treated like -1 and follows the system.
    QTest::newRow("chosen simplified") << 0 << "en_US" << 0;
    QTest::newRow("chosen traditional") << 1 << "zh_CN" << 1;
    QTest::newRow("chosen english") << 2 << "zh_CN" << 2;
    QTest::newRow("3 follows system") << 3 << "zh_TW" << 1;
    QTest::newRow("-2 follows system") << -2 << "zh_CN" << 0;
    QTest::newRow("huge follows system") << 1000000 << "fr_FR" << 2;
}

void tst_QVUIDataManager::languageResolution()
{
    QFETCH(int, stored);
    QFETCH(QString, locale);
    // Called without an instance and with the locale passed in, so all of these cases run in one
    // process.
    QTEST(QVUIDataManager::resolveLanguageIndex(stored, QLocale(locale)), "index");
}

void tst_QVUIDataManager::systemLocaleFromEnvironment_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("index");
    QTest::newRow("zh_CN") << "zh_CN.UTF-8" << 0;
    QTest::newRow("zh_TW") << "zh_TW.UTF-8" << 1;
    QTest::newRow("en_GB") << "en_GB.UTF-8" << 2;
}

// The system locale is read once per process, so each case runs in a child
// process of this test with the locale in its environment.
void tst_QVUIDataManager::systemLocaleFromEnvironment()
{
    QFETCH(QString, locale);
    QFETCH(int, index);
    // The variable tells the two roles apart: a process that has it does the check, one without it
    // starts the child.
    if (qEnvironmentVariableIsSet("QUORVEL_LOCALE_CHILD")) {
        toolkittest::AppDir appDir;
        QVUIDataManager *ui = QVUIDataManager::GetInstance();
        ui->initLanguageModule(qApp);
        // The fresh folder holds no settings, so the type is -1 and the index can come only from
        // the locale.
        QCOMPARE(ui->languageType, -1);
        QCOMPARE(ui->languageIndex, index);
        // Without this return the child would go on to start a child of its own.
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVEL_LOCALE_CHILD"), QStringLiteral("1"));
    // LC_ALL outranks LANG and the other LC_ variables, so a locale set on the build machine
    // cannot get in the way.
    env.insert(QStringLiteral("LC_ALL"), locale);
    env.insert(QStringLiteral("LANG"), locale);
    child.setProcessEnvironment(env);
    // Errors and normal output arrive in one stream, which is printed if the child fails.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // "function:row" as argument makes the child run this one row only.
    child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("systemLocaleFromEnvironment:") + QString::fromLatin1(QTest::currentDataTag()) });
    QVERIFY(child.waitForFinished(30000));
    // Qt Test returns the number of failed tests as exit code, so 0 means that the row passed in
    // the child.
    QVERIFY2(child.exitCode() == 0, child.readAll().constData());
}

void tst_QVUIDataManager::storedLanguageOutOfRange_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("type");
    QTest::newRow("-1") << -1 << -1;
    QTest::newRow("1") << 1 << 1;
    // The valid range is -1 to 2; what lies outside becomes -1 and is not moved to the nearest
    // end.
    QTest::newRow("3") << 3 << -1;
    QTest::newRow("-7") << -7 << -1;
    QTest::newRow("2147483647") << 2147483647 << -1;
}

void tst_QVUIDataManager::storedLanguageOutOfRange()
{
    QFETCH(int, stored);
    toolkittest::AppDir appDir;
    {
        // The inner block ends the life of this QSettings, which writes the file, before the
        // manager reads it.
        QSettings settings(appDir.path("config.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("/language/Type"), stored);
    }
    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    ui->initLanguageModule(qApp);
    QTEST(ui->languageType, "type");
    // The index must be usable even when the type is -1, because it then comes from the system
    // locale.
    QVERIFY(ui->languageIndex >= 0 && ui->languageIndex <= 2);

    // A choice from the caller is held to the same range and stored that way.
    ui->setLanguageType(stored);
    QTEST(ui->languageType, "type");
    QVERIFY(ui->languageIndex >= 0 && ui->languageIndex <= 2);
    QSettings settings(appDir.path("config.ini"), QSettings::IniFormat);
    // The corrected value has to reach the file as well: for 3 it holds -1.
    QTEST(settings.value(QStringLiteral("/language/Type")).toInt(), "type");
}

void tst_QVUIDataManager::startSettingsRoundTrip()
{
    toolkittest::AppDir appDir;
    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    QCOMPARE(ui->beSender, true);
    QCOMPARE(ui->projectionMode, 0);
    QCOMPARE(ui->showHelpTipBar, true);
    QCOMPARE(ui->languageType, -1);
    QVERIFY(!QFile::exists(appDir.path("config.ini"))); // nothing written on reading

    ui->beSender = false;
    ui->projectionMode = 1;
    ui->showHelpTipBar = false;
    ui->saveConfigValue();

    // Dropping the instance makes the next one read the file, so the values compared below cannot
    // come from memory.
    QVUIDataManager::Release();
    ui = QVUIDataManager::GetInstance();
    QCOMPARE(ui->beSender, false);
    QCOMPARE(ui->projectionMode, 1);
    QCOMPARE(ui->showHelpTipBar, false);

    // The key names are checked too, since settings saved under one name would be lost if the
    // manager looked for another.
    QSettings settings(appDir.path("config.ini"), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("init/BeSender")).toBool(), false);
    QCOMPARE(settings.value(QStringLiteral("init/ProjectionMode")).toInt(), 1);
    QCOMPARE(settings.value(QStringLiteral("init/ShowHelpTipBar")).toBool(), false);
}

void tst_QVUIDataManager::unreadableSettingsGiveDefaults()
{
    toolkittest::AppDir appDir;
    QFile file(appDir.path("config.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The length is passed because the first byte is NUL, where a plain C string would end. 40 is
    // the 39 bytes written out plus the literal's closing NUL.
    file.write(QByteArray("\x00\xff[init\nBeSender=\x01\x02\n[language]\nType=zz\n", 40));
    file.close();

    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    QCOMPARE(ui->beSender, true);
    QCOMPARE(ui->projectionMode, 0);
    // "zz" is no number, so the language falls back to one of the three valid indexes instead of
    // failing.
    ui->initLanguageModule(qApp);
    QVERIFY(ui->languageIndex >= 0 && ui->languageIndex <= 2);
}

void tst_QVUIDataManager::hostileSettingsFile_data()
{
    hostilefiles::addRows();
}

void tst_QVUIDataManager::hostileSettingsFile()
{
    QFETCH(hostilefiles::Kind, kind);
    // Created before the file is made, so the guard covers making, reading and saving it.
    hostilefiles::HangGuard guard(QTest::currentDataTag());
    toolkittest::AppDir appDir;
    const QString path = appDir.path("config.ini");
    QVERIFY(hostilefiles::make(path, kind));
    // Named as QSettings names its copies, but nothing tells it from a user's
    // own file in the application folder: it stays.
    QFile partial(path + ".Qw3rTy");
    QVERIFY(partial.open(QIODevice::WriteOnly));
    partial.close();

    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    ui->initLanguageModule(qApp);
    QCOMPARE(ui->beSender, true);
    QCOMPARE(ui->projectionMode, 0);
    QCOMPARE(ui->showHelpTipBar, true);
    QCOMPARE(ui->languageType, -1);
    // The unusable entry is moved aside under ".bad" with its kind unchanged, not emptied or
    // overwritten, which leaves the path free for the save below.
    QVERIFY(hostilefiles::isKind(path + ".bad", kind));
    QVERIFY(QFile::exists(path + ".Qw3rTy"));

    // Saved into a fresh file.
    ui->beSender = false;
    ui->saveConfigValue();
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("init/BeSender")).toBool(), false);
}

void tst_QVUIDataManager::translatorSwap()
{
    const QString compiled = QStringLiteral(QUORVEL_TOOLKIT_TEST_QM);
    toolkittest::AppDir appDir;
    // Files are supplied for languages 0 and 2 only; the last step relies on the one for language
    // 1 being absent.
    QVERIFY(QFile::copy(compiled + QStringLiteral("/swap_simplified.qm"), appDir.path("Language/Chinese.qm")));
    QVERIFY(QFile::copy(compiled + QStringLiteral("/swap_english.qm"), appDir.path("Language/English.qm")));
    {
        QSettings settings(appDir.path("config.ini"), QSettings::IniFormat);
        // A stored 0 makes initLanguageModule() choose the simplified file whatever the system
        // locale is.
        settings.setValue(QStringLiteral("/language/Type"), 0);
    }
    // Looks the text up afresh on each call, so the answer depends on the translators installed at
    // that moment.
    auto cancel = [] { return QCoreApplication::translate("QVQuitMessageBoxDialog", "Cancel"); };

    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    ui->initLanguageModule(qApp);
    QCOMPARE(ui->languageIndex, 0);
    QCOMPARE(cancel(), QStringLiteral("取消"));

    ui->setLanguageType(2);
    QCOMPARE(cancel(), QStringLiteral("Cancel (English file)"));
    // Choosing the same language again must not pile up translators; the next step checks this.
    ui->setLanguageType(2);
    ui->setLanguageType(2);

    // Installed once however often the language was applied: one removal clears it.
    QCoreApplication::removeTranslator(&ui->appTranslator2);
    QCOMPARE(cancel(), QStringLiteral("Cancel"));

    // A language whose files are missing leaves the source texts.
    ui->setLanguageType(1);
    QCOMPARE(cancel(), QStringLiteral("Cancel"));
}

void tst_QVUIDataManager::shippedTranslationsCoverToolkit_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("simplified") << "Chinese";
    QTest::newRow("traditional") << "ChineseTR";
    QTest::newRow("english") << "English";
}

void tst_QVUIDataManager::shippedTranslationsCoverToolkit()
{
    QFETCH(QString, file);
    const QString path = shippedQm(file);
    QVERIFY2(QFile::exists(path), qPrintable(path));
    // Not installed on the application: the test asks this one file, and no other translator can
    // answer in its place.
    QTranslator translator;
    QVERIFY(translator.load(path));
    // Pairs of context and source text. Both are the lookup key and must match the texts in the
    // program to the letter, so a reworded text needs changing here and in the .ts files.
    const QList<QPair<const char *, const char *>> texts = {
        { "QVQuitMessageBoxDialog", "Dialog" },
        { "QVQuitMessageBoxDialog", "TextLabel" },
        { "QVQuitMessageBoxDialog", "Yes" },
        { "QVQuitMessageBoxDialog", "Ok" },
        { "QVQuitMessageBoxDialog", "Cancel" },
        { "QVUnRootMessageBox", "Information" },
        { "QVUnRootMessageBox", "One-key root" },
        { "QVUnRootMessageBox", "Projection album" },
        { "QVUnRootMessageBox",
          "Your device does not get the root super authority, you can only share image or file at the current. "
          "Click \"projection album\", Quorvel will access your photo album." },
        { "ControlSettingBtn", "Downloading in background" },
    };
    // translate() gives an empty string for a missing entry; the failure message then names the
    // source text.
    for (const auto &text : texts)
        QVERIFY2(!translator.translate(text.first, text.second).isEmpty(), text.second);
}

void tst_QVUIDataManager::englishShowsTextsAsTheyStand_data()
{
    QTest::addColumn<QString>("language"); // a folder of .ts files and the .qm made of them
    QTest::newRow("pages") << "Language_eng";
    QTest::newRow("toolkit dialogs") << "English";
}

void tst_QVUIDataManager::englishShowsTextsAsTheyStand()
{
    QFETCH(QString, language);
    const QString qm = shippedQm(language);
    QVERIFY2(QFile::exists(qm), qPrintable(qm));
    QTranslator translator;
    QVERIFY(translator.load(qm));
    // The one mended text: the advice names the switch by the name it has.
    const QString advice = QString::fromUtf8(adviceSource);
    // replace() changes the string it is called on, so it works on a copy and leaves advice usable
    // for the comparison below.
    const QString adviceShown = QString(advice).replace(QStringLiteral("can be found long-term"),
                                                        QStringLiteral("Can be long time projected"));
    // Counts the messages over all files. An empty or misplaced folder would run no comparison at
    // all, and the check at the end turns that into a failure.
    int texts = 0;
    const QDir folder(QStringLiteral(QUORVEL_TRANSLATIONS_SOURCE "/") + language);
    for (const QString &name : folder.entryList({ QStringLiteral("*.ts") }, QDir::Files)) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        // The context holds for all messages that follow it in the file; source and comment belong
        // to one message.
        QString context, source, comment;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("message")) {
                // A message may have no comment. Without this reset it would inherit the previous
                // one's and be looked up under the wrong key.
                source.clear();
                comment.clear();
            } else if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (xml.name() == QLatin1String("comment")) {
                comment = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                // The translation element comes after source and comment, so the key is complete
                // here.
                ++texts;
                const QByteArray key = source.toUtf8();
                // The comment is part of the lookup key, and null stands for none. The temporary
                // byte arrays live until the whole statement ends, so their pointers hold during
                // the call.
                QString shown = translator.translate(context.toUtf8().constData(), key.constData(),
                                                     comment.isEmpty() ? nullptr : comment.toUtf8().constData());
                // Mirrors what the running program does, where a text without a translation
                // appears as its source.
                if (shown.isEmpty())
                    shown = source; // no translation: the text shows as it stands
                const QString expected = source == advice ? adviceShown : source;
                QVERIFY2(shown == expected, qPrintable(QStringLiteral("%1 %2: \"%3\" shows as \"%4\"")
                                                           .arg(name, context, source, shown)));
            }
        }
        // atEnd() is also true after a parse error, so broken XML would end the loop quietly
        // without this check.
        QVERIFY2(!xml.hasError(), qPrintable(name + QLatin1Char(' ') + xml.errorString()));
    }
    QVERIFY(texts > 5);
}

// The advice sends the user to the long-term switch by the words the switch
// itself shows, in every language.
void tst_QVUIDataManager::adviceNamesTheSwitchAsItShows_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("simplified") << "Language_zh_SM";
    QTest::newRow("traditional") << "Language_zh_TR";
    QTest::newRow("english") << "Language_eng";
}

void tst_QVUIDataManager::adviceNamesTheSwitchAsItShows()
{
    QFETCH(QString, language);
    const QString qm = shippedQm(language);
    QVERIFY2(QFile::exists(qm), qPrintable(qm));
    QTranslator translator;
    QVERIFY(translator.load(qm));
    // The same words are a source text in two contexts, the settings page and the waiting page,
    // and both must be translated alike.
    const char switchText[] = "Can be long time projected";
    const QString onSettings = translator.translate("QVSettingMainPanelItem", switchText);
    // An empty text would let the next comparison pass with nothing translated and reduce the
    // pattern to a bare pair of quotes.
    QVERIFY(!onSettings.isEmpty());
    QCOMPARE(translator.translate("QVWaitingInfoitem", switchText), onSettings);
    const QString advice = translator.translate("QVBaseScene", adviceSource);
    // Accepts straight, curly and corner quotation marks, since each language may use its own. The
    // switch text is escaped so that any special character in it is matched literally.
    const QRegularExpression quoted(QStringLiteral("[\"\u201c\u300c]%1[\"\u201d\u300d]")
                                        .arg(QRegularExpression::escape(onSettings)));
    QVERIFY2(quoted.match(advice).hasMatch(), qPrintable(advice));
}

void tst_QVUIDataManager::projectionTiming()
{
    toolkittest::AppDir appDir;
    QVUIDataManager *ui = QVUIDataManager::GetInstance();

    // Before the recorder exists the timing is dropped, not dereferenced.
    ui->projectionStartTime = 5;
    ui->endProjectionTiming();
    QCOMPARE(ui->projectionStartTime, 0);

    ui->initUIDataModule(1280, 720);
    // Returns the value recorded under the key, or an empty string if there is none.
    auto expansion = [ui](const QString &key) {
        for (const S_Expansion &e : ui->behaviorLib->baseInfoManager()->getInfo()->expansions) {
            if (e.key == key)
                return e.value();
        }
        return QString();
    };

    // The start time is 0 again, which means that no projection is running, so nothing may be
    // recorded.
    ui->endProjectionTiming();
    QVERIFY(expansion(QStringLiteral("exp1001")).isEmpty());

    ui->projectionStartTime = 1700000000;
    ui->endProjectionTiming();
    // The first call resets the start to 0, so this second one must do nothing; the record checked
    // below still begins with the real start time.
    ui->endProjectionTiming();
    QCOMPARE(ui->projectionStartTime, 0);
    // The number after the dash varies from run to run and is matched only as digits.
    QVERIFY(QRegularExpression(QStringLiteral("^1700000000-\\d+$")).match(expansion(QStringLiteral("exp1001"))).hasMatch());

    // Past 2038 the start still prints as the unsigned number it is.
    ui->beProjectionStartTime = 4102444800LL;
    ui->endBeProjectionTiming();
    QCOMPARE(ui->beProjectionStartTime, 0);
    QVERIFY(expansion(QStringLiteral("exp1002")).startsWith(QStringLiteral("4102444800-")));
}

void tst_QVUIDataManager::statisticsAddress_data()
{
    QTest::addColumn<int>("passage");
    QTest::addColumn<QString>("address"); // where the start-up upload goes
    // Read from a fresh object, because the test overwrites the same field in the shared instance.
    const QString builtIn = QVOEMConfig().m_BehaviorAddress_china;
    QTest::newRow("China region") << 0 << QStringLiteral("http://china.test/stats");
    QTest::newRow("other regions") << 1 << QStringLiteral("http://foreign.test/stats");
    // The test has changed both addresses in the shared instance by then, so an unknown region
    // must fall back to the built-in value and not to the current China address.
    QTest::newRow("unknown region 2: built-in address") << 2 << builtIn;
    QTest::newRow("negative region: built-in address") << -1 << builtIn;
}

void tst_QVUIDataManager::statisticsAddress()
{
    QFETCH(int, passage);
    QFETCH(QString, address);
    toolkittest::AppDir appDir;
    // Every upload goes through a proxy on loopback, which reads the full
    // address off the request line; no name is ever looked up.
    QTcpServer proxy;
    // No port is given, so the system picks a free one, which serverPort() reports below.
    QVERIFY(proxy.listen(QHostAddress::LocalHost));
    QSignalSpy connected(&proxy, &QTcpServer::newConnection);
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.serverPort()));
    // Runs on every way out, including a failed check that returns early, so later tests do not
    // inherit the proxy.
    const auto restoreProxy = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy()); });
    QVOEMConfig *oem = QVOEMConfig::GetInstance();
    // Set before initUIDataModule(), which starts the upload. Each row sets all three fields
    // again, so none depends on the row before.
    oem->m_PassageType = passage;
    oem->m_BehaviorAddress_china = QStringLiteral("http://china.test/stats");
    oem->m_BehaviorAddress_foreign = QStringLiteral("http://foreign.test/stats");

    QVUIDataManager::GetInstance()->initUIDataModule(1280, 720);
    // The connection may already have been counted; only if not does the test wait, for up to 5
    // seconds.
    QVERIFY(connected.count() > 0 || connected.wait(5000));
    // The socket belongs to the server and is deleted with it.
    QTcpSocket *upload = proxy.nextPendingConnection();
    QVERIFY(upload);
    // A connection can arrive before its data, so this keeps the event loop running until a full
    // line is there.
    QTRY_VERIFY_WITH_TIMEOUT(upload->canReadLine(), 5000);
    QCOMPARE(QString::fromLatin1(upload->readLine()).trimmed(), QStringLiteral("POST %1 HTTP/1.1").arg(address));
}

QTEST_MAIN(tst_QVUIDataManager)
#include "tst_qvuidatamanager.moc"
