// The download QR picture that the build generates must scan, as a file and as
// the waiting page shows it, and carry the address the page writes under it.
#include "waitingtestsupport.h"

#include "core/qvoemconfig.h"
#include "ui/main/qvqrcodeitem2.h"
#include "ui/main/qvwaitingscene.h"

#include <QFileInfo>
#include <QProcess>

namespace {

// The build passes this directory in; the OEM file is read from it and the pictures from its skin
// folder.
const QString kAppDir = QStringLiteral(QUORVEL_APP_DIR);

// What zbarimg reads in a picture; empty when it finds no code.
QString decode(const QString &path)
{
    QProcess zbar;
    zbar.start(QStringLiteral(QUORVEL_ZBARIMG), { QStringLiteral("--nodbus"), QStringLiteral("--raw"),
                                                   QStringLiteral("-q"), path });
    // A program that cannot start, or that runs past 30 seconds, makes the wait fail, and the
    // empty result then reads as no code found.
    if (!zbar.waitForFinished(30000))
        return QString();
    // zbarimg ends its output with a newline; trimming leaves the bare text to compare with the
    // address.
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

} // namespace

class tst_WaitingQRCode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void generatedPictureScans();
    void pageShowsAScannableCode_data();
    void pageShowsAScannableCode();

private:
    waitingtest::Environment m_env;
    QTemporaryDir m_scratch;
    QString m_address;
};

void tst_WaitingQRCode::initTestCase()
{
    QVERIFY2(QFileInfo(QStringLiteral(QUORVEL_ZBARIMG)).isExecutable(), "zbarimg missing: run scripts/setup.sh");
    // The OEM file as installed beside the program.
    QVOEMConfig *oem = QVOEMConfig::GetInstance();
    oem->readConfigFile(kAppDir + QStringLiteral("/oemConfig_osx.ini"));
    m_address = oem->m_DownLoadShowedAddress;
    // decode() returns an empty string on failure, so with an empty address a picture that does
    // not scan would still compare equal.
    QVERIFY(!m_address.isEmpty());
}

void tst_WaitingQRCode::generatedPictureScans()
{
    const QString path = kAppDir + QStringLiteral("/skin/") + QVOEMConfig::GetInstance()->m_2DCodePic;
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    QCOMPARE(decode(path), m_address);
}

void tst_WaitingQRCode::pageShowsAScannableCode_data()
{
    QTest::addColumn<QSize>("page");
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1080x1920") << QSize(1080, 1920);
    QTest::newRow("1280x720") << QSize(1280, 720);
}

void tst_WaitingQRCode::pageShowsAScannableCode()
{
    QFETCH(QSize, page);
    // The skin pictures in m_env are 8 x 8 grey placeholders. The scene is therefore built while
    // the path points at the installed pictures, and the path goes back to the scratch directory
    // before the next row.
    QVUIDataManager::setAppPathOverride(kAppDir);
    QVWaitingScene scene(page.width(), page.height());
    QVUIDataManager::setAppPathOverride(m_env.appDir().path());
    scene.setBackgroundBrush(QColor(20, 80, 140));

    QImage shot(page, QImage::Format_ARGB32);
    {
        QPainter painter(&shot);
        scene.render(&painter, QRectF(), scene.sceneRect());
    }
    const QVQRCodeItem2 *banner = scene.qrBanner();
    const QSize size = banner->itemSize().toSize();
    // The scene is rendered at page size, so scene positions serve as pixel positions in the shot.
    // toAlignedRect() rounds outwards, and six more pixels on each side keep some of the
    // surroundings in the picture to be scanned.
    const QRect square = banner->mapRectToScene(QVQRCodeItem2::qrSquare(size.width(), size.height()))
                             .toAlignedRect()
                             .adjusted(-6, -6, 6, 6);
    const QString path = m_scratch.filePath(QStringLiteral("page-%1x%2.png").arg(page.width()).arg(page.height()));
    QVERIFY(shot.copy(square).save(path));
    QCOMPARE(decode(path), m_address);
    QCOMPARE(banner->bottomText(), QStringLiteral("Download : ") + m_address);
}

QTEST_MAIN(tst_WaitingQRCode)
#include "tst_waitingqrcode.moc"
