/*
 * Checks which installed family Qt really draws with after the platform's font set-up has run.
 * QFontInfo reports the family that was matched, while QFont only repeats the one asked for, so
 * the comparisons go through QFontInfo.
 */
#include "platform/gui/fontsubstitutions.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QtTest>

class TestFontSubstitutions : public QObject
{
    Q_OBJECT
private slots:
    void namedFamiliesResolve_data();
    void namedFamiliesResolve();
    void programFontIsShown();
};

void TestFontSubstitutions::namedFamiliesResolve_data()
{
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("installed");
    QTest::newRow("CJK UI font") << QStringLiteral("微软雅黑") << QStringLiteral("WenQuanYi Micro Hei");
    QTest::newRow("Arial") << QStringLiteral("Arial") << QStringLiteral("Liberation Sans");
}

void TestFontSubstitutions::namedFamiliesResolve()
{
    QFETCH(QString, named);
    QFETCH(QString, installed);
    // Without the substitute Qt would match some other family, and the comparison would say
    // nothing about the substitution.
    if (!QFontDatabase().families().contains(installed))
        QSKIP("substitute font not installed");
    platform::installFontSubstitutions();
    QCOMPARE(QFontInfo(QFont(named)).family(), installed);
}

// What the program and its text check start with: every text that names no
// family is shown in the program's own.
void TestFontSubstitutions::programFontIsShown()
{
    const QString installed = QStringLiteral("WenQuanYi Micro Hei");
    if (!QFontDatabase().families().contains(installed))
        QSKIP("substitute font not installed");
    platform::setUpProgramFonts();
    QCOMPARE(QFontInfo(QApplication::font()).family(), installed);
    // A font made without a family takes the application's default, so this covers text that never
    // asks QApplication.
    QCOMPARE(QFontInfo(QFont()).family(), installed);
}

QTEST_MAIN(TestFontSubstitutions)
#include "tst_fontsubstitutions.moc"
