/*
 * Runs real processes against ProcessKiller::killByName to check that it ends namesakes in the
 * caller's network namespace and spares the rest. initTestCase has to succeed first: launched
 * children inherit the namespace it enters and run the copies of sleep it makes. The test then
 * starts three processes that must die and two that must survive, and compares the returned counts
 * and process states.
 */
#include "platform/processkiller.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include <sched.h>

class TestProcessKiller : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void killsOnlyItsOwnNamesakes();

private:
    QProcess *launch(const QString &program, const QStringList &arguments);

    QTemporaryDir m_dir;
    // Declared after m_dir, so the processes are destroyed, and thereby killed, before the folder
    // holding their programs is removed.
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

void TestProcessKiller::initTestCase()
{
    // Only this test's processes share its network namespace.
    if (::unshare(CLONE_NEWNET) != 0)
        QSKIP("needs a network namespace of its own (run as root)");
    // Linux names a process after the file it executes, cut to 15 characters; both names fit.
    for (const char *name : {"qvmkilltest", "qvmkillother"})
        QVERIFY(QFile::copy("/bin/sleep", m_dir.filePath(name)));
}

QProcess *TestProcessKiller::launch(const QString &program, const QStringList &arguments)
{
    m_processes.push_back(std::make_unique<QProcess>());
    QProcess *process = m_processes.back().get();
    process->start(program, arguments);
    return process->waitForStarted() ? process : nullptr;
}

void TestProcessKiller::killsOnlyItsOwnNamesakes()
{
    const QString target = m_dir.filePath("qvmkilltest");
    // An ignored signal stays ignored across exec, so the third process bears the target name and
    // still ignores SIGTERM.
    QList<QProcess *> doomed{launch(target, {"30"}), launch(target, {"30"}),
                             // ignores SIGTERM, so only the SIGKILL that follows ends it
                             launch("/bin/sh", {"-c", QString("trap '' TERM; exec '%1' 30").arg(target)})};
    QList<QProcess *> spared{launch(m_dir.filePath("qvmkillother"), {"30"}),
                             // the same name in another network namespace
                             launch("unshare", {"--net", target, "30"})};
    QVERIFY(!doomed.contains(nullptr) && !spared.contains(nullptr));
    QTest::qWait(300); // the shell and unshare have exec'ed by now

    QCOMPARE(ProcessKiller::killByName("qvmkilltest", 300), 3);
    for (QProcess *process : qAsConst(doomed))
        QVERIFY(process->waitForFinished(3000));
    for (QProcess *process : qAsConst(spared))
        QCOMPARE(process->state(), QProcess::Running);
    // The namesake in the other namespace is still running here, yet must not be counted.
    QCOMPARE(ProcessKiller::killByName("qvmkilltest", 300), 0);
    QCOMPARE(ProcessKiller::killByName(QString(), 300), 0);

    for (QProcess *process : qAsConst(spared)) {
        process->kill();
        process->waitForFinished(3000);
    }
}

QTEST_GUILESS_MAIN(TestProcessKiller)
#include "tst_processkiller.moc"
