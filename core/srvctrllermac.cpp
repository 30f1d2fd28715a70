#include "core/srvctrllermac.h"

#include "platform/processkiller.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QProcess>
#include <QThread>
#include <QUdpSocket>

#include <csignal>

Q_LOGGING_CATEGORY(lcSrvCtrl, "quorvel.srvctrl", QtCriticalMsg)

namespace {

const QString kServerName = QStringLiteral("qvmacsvr");
// Ticks without an answer after which the server counts as gone.
constexpr int kSilentTicksForRestart = 3;

} // namespace

SrvCtrllerMac::Options::Options()
    : program(QCoreApplication::applicationDirPath() + QLatin1Char('/') + kServerName)
    , killByName([](const QString &name) { ProcessKiller::killByName(name); })
{
}

SrvCtrllerMac::SrvCtrllerMac(QObject *parent)
    : SrvCtrllerMac(Options(), parent)
{
}

SrvCtrllerMac::SrvCtrllerMac(const Options &options, QObject *parent)
    : ISrvCtrller(parent)
    , m_detectTimer(this)
    , m_options(options)
{
    m_srvStatus = SrvStatusStopped;
    m_running = false;
    m_missCount = 1;
    initConn();
    m_detectTimer.setSingleShot(true);
    connect(&m_detectTimer, &QTimer::timeout, this, &SrvCtrllerMac::timerDetectSvrSlot);
    m_startPause.setSingleShot(true);
    // A coarse timer may fire 5 % early; the pause is at least as long as asked.
    m_startPause.setTimerType(Qt::PreciseTimer);
    connect(&m_startPause, &QTimer::timeout, this, &SrvCtrllerMac::finishStart);
    m_restartTimer.setSingleShot(true);
    connect(&m_restartTimer, &QTimer::timeout, this, &SrvCtrllerMac::start);
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SrvCtrllerMac::beginExit);
}

void SrvCtrllerMac::initConn()
{
    m_udpSocket = new QUdpSocket(this);
    // Bound to loopback, so no other host can answer in the server's name.
    if (!m_udpSocket->bind(QHostAddress(QHostAddress::LocalHost), 0))
        qCWarning(lcSrvCtrl) << "cannot bind the control socket:" << m_udpSocket->errorString();
    connect(m_udpSocket, &QUdpSocket::readyRead, this, &SrvCtrllerMac::readyReadWriteSlot);
}

// Also the restart: the same "killall", pause, launch, status and ping timer.
void SrvCtrllerMac::start()
{
    if (m_exiting || isRunning() || m_startPause.isActive())
        return;
    m_wanted = true;
    m_restartTimer.stop();
    killZombie(kServerName);
    m_startPause.start(m_options.startPauseMs);
}

void SrvCtrllerMac::finishStart()
{
    rootRun();
    m_silentTicks = 0;
    setSrvStatus(SrvStatusRunning);
    m_detectTimer.start(m_options.tickMs);
}

void SrvCtrllerMac::stop(bool)
{
    m_wanted = false;
    m_startPause.stop();
    m_restartTimer.stop();
    if (isRunning()) {
        m_detectTimer.stop();
        sendMsg("~KILL|");
        setSrvStatus(SrvStatusStopped);
        QThread::msleep(m_options.stopPauseMs);
    }
    killZombie(kServerName);
}

void SrvCtrllerMac::beginExit()
{
    m_exiting = true;
    m_wanted = false;
    m_startPause.stop();
    m_restartTimer.stop();
    m_detectTimer.stop();
}

bool SrvCtrllerMac::isRunning()
{
    return ISrvCtrller::isRunning();
}

SrvStatus SrvCtrllerMac::getSrvStatus()
{
    return ISrvCtrller::getSrvStatus();
}

void SrvCtrllerMac::setSrvStatus(SrvStatus status)
{
    if (applySrvStatus(status))
        emit statusChanged(status);
}

void SrvCtrllerMac::timerDetectSvrSlot()
{
    if (m_missCount == 0)
        setSrvStatus(SrvStatusRunning);
    else if (m_missCount >= 3)
        setSrvStatus(SrvStatusStopped);
    ++m_missCount;
    ++m_silentTicks;
    restartIfSilent();
    sendPing();
    m_detectTimer.start(m_options.tickMs);
}

void SrvCtrllerMac::restartIfSilent()
{
    if (!m_wanted || m_silentTicks < kSilentTicksForRestart || getSrvStatus() != SrvStatusStopped
        || m_startPause.isActive() || m_restartTimer.isActive())
        return;
    int delayMs = 0;
    if (m_restartsWithoutAnswer > 0) {
        const int doublings = qMin(m_restartsWithoutAnswer - 1, 16);
        delayMs = int(qMin<qint64>(qint64(m_options.restartBackoffMs) << doublings, m_options.restartBackoffMaxMs));
    }
    ++m_restartsWithoutAnswer;
    qCInfo(lcSrvCtrl) << "screen server silent; starting it again in" << delayMs << "ms";
    m_restartTimer.start(delayMs);
}

void SrvCtrllerMac::readyReadReaderSlot()
{
}

void SrvCtrllerMac::readyReadWriteSlot()
{
    QNetworkDatagram last;
    while (m_udpSocket->hasPendingDatagrams())
        last = m_udpSocket->receiveDatagram();
    if (!last.senderAddress().isLoopback())
        return;
    QByteArray text = last.data();
    const int end = text.indexOf('\0');
    if (end >= 0)
        text.truncate(end);
    if (text != "~PONG|")
        return;
    m_running = true;
    m_missCount = 0;
    m_silentTicks = 0;
    m_restartsWithoutAnswer = 0;
    setSrvStatus(SrvStatusRunning);
}

void SrvCtrllerMac::sendMsg(const QByteArray &data)
{
    if (m_udpSocket)
        m_udpSocket->writeDatagram(data, QHostAddress::LocalHost, m_options.controlPort);
}

void SrvCtrllerMac::sendPing()
{
    sendMsg("~PING|");
}

void SrvCtrllerMac::killZombie(const QString &name)
{
    if (!name.isEmpty() && m_options.killByName)
        m_options.killByName(name);
}

void SrvCtrllerMac::killZombie(int pid)
{
    if (pid > 0)
        ::kill(pid_t(pid), SIGTERM);
}

int SrvCtrllerMac::ps(const QString &)
{
    return 0;
}

void SrvCtrllerMac::getSU()
{
    if (!m_process)
        m_process = new QProcess(this);
}

void SrvCtrllerMac::rootRun()
{
    if (!m_process) {
        m_process = new QProcess(this);
        // Nobody reads the server's output: it must neither pile up here nor
        // block or kill the server when this program is gone.
        m_process->setStandardInputFile(QProcess::nullDevice());
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->setStandardErrorFile(QProcess::nullDevice());
    }
    if (m_process->state() != QProcess::NotRunning) {
        // A server that fell silent is still our child until it is reaped.
        m_process->kill();
        m_process->waitForFinished(1000);
    }
    m_process->setWorkingDirectory(QFileInfo(m_options.program).absolutePath());
    m_process->start(m_options.program, QStringList());
}
