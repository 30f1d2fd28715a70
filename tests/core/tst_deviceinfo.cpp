/*
 * Checks a device record's defaults, its two share resets, how its sharing points compare, and the
 * cap on its screen count. Each case builds its own record, so nothing carries over and the cases
 * do not depend on their order. QtTest calls the screen-count case once for each row of its _data
 * function.
 */
#include "core/deviceinfo.h"

#include <QtTest>

class TestDeviceInfo : public QObject
{
    Q_OBJECT
private slots:
    void freshRecordDefaults();
    void shareResetsKeepTheirOtherState();
    void sharingPointsMatchByAddressOnly();
    void validScreenCountIsBounded_data();
    void validScreenCountIsBounded();
};

void TestDeviceInfo::freshRecordDefaults()
{
    DeviceInfo info;
    // This check returns on failure, so the lines below never dereference a null peer.
    QVERIFY(info.peer);
    QVERIFY(info.peer->uid.isNull());
    QVERIFY(info.peer->ip.isNull());
    QVERIFY(info.sharingPoints.isEmpty());
    QCOMPARE(info.aliveCount, 1);
    QCOMPARE(info.stale, 0);
    QCOMPARE(info.shareState, int(ShareStateIdle));
    QCOMPARE(info.screenCount, 0);
    for (const ScreenInfo &screen : info.screens) {
        QCOMPARE(screen.width, quint16(0));
        QCOMPARE(screen.height, quint16(0));
        QCOMPARE(screen.spareValue1, 1);
        QCOMPARE(screen.spareValue2, 1);
    }
}

void TestDeviceInfo::shareResetsKeepTheirOtherState()
{
    DeviceInfo info;
    // A share in progress: receiving, two ready messages handled, a reopen pending.
    const auto midShare = [&info] {
        info.shareState = ShareStateReceiving;
        info.handshakeCount = 2;
        info.pendingReopen = 1;
        info.peer->ip = QHostAddress(QStringLiteral("10.77.0.2"));
    };

    midShare();
    info.newShareInit();
    QCOMPARE(info.shareState, int(ShareStateReceiving));
    QCOMPARE(info.handshakeCount, quint8(0));
    QCOMPARE(info.pendingReopen, 0);
    QVERIFY(info.peer->ip.isNull());

    // The fields are set again because the first reset cleared some of them. This reset idles the
    // state but keeps the count at 2, while newShareInit zeroes the count and keeps the state.
    midShare();
    info.cleanupShare();
    QCOMPARE(info.shareState, int(ShareStateIdle));
    QCOMPARE(info.handshakeCount, quint8(2));
    QCOMPARE(info.pendingReopen, 0);
    QVERIFY(info.peer->ip.isNull());
}

void TestDeviceInfo::sharingPointsMatchByAddressOnly()
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QHostAddress ip1(QStringLiteral("10.77.0.2"));
    const QHostAddress ip2(QStringLiteral("10.77.0.3"));

    DeviceInfo info;
    info.sharingPoints << SharingPointInfo(a, ip1) << SharingPointInfo(b, ip1) << SharingPointInfo(a, ip2);
    QVERIFY(info.sharingPoints.contains(SharingPointInfo(QUuid(), ip2)));

    // Only the address is compared, so this also removes the entry of a at ip1: two of three go.
    QCOMPARE(info.sharingPoints.removeAll(SharingPointInfo(b, ip1)), 2);
    QCOMPARE(info.sharingPoints.size(), 1);
    QCOMPARE(info.sharingPoints.first().uid, a);
    QCOMPARE(info.sharingPoints.first().ip, ip2);
}

void TestDeviceInfo::validScreenCountIsBounded_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("valid");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("negative") << -3 << 0;
    QTest::newRow("two") << 2 << 2;
    QTest::newRow("eight") << 8 << 8;
    QTest::newRow("ten") << 10 << 8;
    QTest::newRow("count byte 255") << 255 << 8;
}

void TestDeviceInfo::validScreenCountIsBounded()
{
    QFETCH(int, count);
    QFETCH(int, valid);
    DeviceInfo info;
    info.screenCount = count;
    QCOMPARE(info.validScreenCount(), valid);
    // The cap applies on reading: a stored 10 stays 10 while validScreenCount returns 8.
    QCOMPARE(info.screenCount, count);
}

QTEST_GUILESS_MAIN(TestDeviceInfo)
#include "tst_deviceinfo.moc"
