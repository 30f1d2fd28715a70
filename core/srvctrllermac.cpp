#include "core/srvctrllermac.h"

#include "core/appglobaldata.h"
#include "platform/localdatagramsocket.h"
#include "platform/processkiller.h"
#include "platform/runtimefolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include <csignal>

Q_LOGGING_CATEGORY(lcSrvCtrl, "quorvel.srvctrl", QtCriticalMsg)

namespace {

const QString kServerName = QStringLiteral("qvmacsvr");
// Ticks without an answer after which the server counts as gone.
constexpr int kSilentTicksForRestart = 3;

} // namespace

SrvCtrllerMac::Options::Options()
    : program(QCoreApplication::applicationDirPath() + QLatin1Char('/') + kServerName)
    , controlPath(QString::fromStdString(RuntimeFolder::file(screen_server_control)))
    , killByName([](const QString &name) { ProcessKiller::killByName(name); })
    , operate([] { return AppGlobalData::d()->getOperate(); })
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
    , m_restartTimer(this)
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
    // Tests find it by name and let it fire at once.
    m_restartTimer.setObjectName(QStringLiteral("restartTimer"));
    m_restartTimer.setSingleShot(true);
    connect(&m_restartTimer, &QTimer::timeout, this, &SrvCtrllerMac::start);
    m_server.setFinishedHandler([this] { serverEnded(); });
    // Its lines (which way it serves, why it ended) belong in the program's
    // log; they also come while the controller is being destroyed.
    m_server.setErrorLineHandler([](const QByteArray &line) { qCInfo(lcSrvCtrl).noquote() << QString::fromLocal8Bit(line); });
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SrvCtrllerMac::beginExit);
}

void SrvCtrllerMac::initConn()
{
    m_controlSocket = new LocalDatagramSocket(this);
    // An address of its own for the answers, from the server alone.
    if (!m_controlSocket->bind())
        qCWarning(lcSrvCtrl) << "cannot bind the control socket:" << m_controlSocket->errorString();
    if (m_options.controlPath.isEmpty())
        qCWarning(lcSrvCtrl) << "no private runtime folder for the screen server's sockets";
    connect(m_controlSocket, &LocalDatagramSocket::readyRead, this, &SrvCtrllerMac::readyReadWriteSlot);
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

// The status stays stopped until this server answers: an answer of the one
// before, still queued, is dropped unread.
void SrvCtrllerMac::finishStart()
{
    while (m_controlSocket->hasPendingDatagrams())
        m_controlSocket->receive();
    rootRun();
    m_missCount = 1;
    m_silentTicks = 0;
    m_detectTimer.start(m_options.tickMs);
}

// The process we started is gone, and so is the screen it served: stopped at
// once, and started again unless we stopped it.
void SrvCtrllerMac::serverEnded()
{
    qCInfo(lcSrvCtrl) << "screen server has ended";
    m_missCount = 1;
    setSrvStatus(SrvStatusStopped);
    scheduleRestart("has ended");
}

// The server still runs and may answer, but what it serves cannot be
// reached (its socket files gone, its scraper not taking connections): it is
// ended and started again as one that ended by itself. Only a server counted
// as running is: a start under way is left to finish.
void SrvCtrllerMac::screenServerUnreachable()
{
    if (!m_wanted || m_exiting || getSrvStatus() != SrvStatusRunning)
        return;
    qCInfo(lcSrvCtrl) << "screen server cannot be reached";
    m_server.kill();
    m_server.waitForFinished(1000);
    m_missCount = 1;
    setSrvStatus(SrvStatusStopped);
    scheduleRestart("cannot be reached");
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
    if (!applySrvStatus(status))
        return;
    qCInfo(lcSrvCtrl) << "screen server status:" << (status == SrvStatusRunning ? "running" : "stopped");
    emit statusChanged(status);
}

void SrvCtrllerMac::timerDetectSvrSlot()
{
    // Where its end is not watched, a server that ended is found here.
    if (m_server.processId() > 0 && !m_server.isRunning())
        serverEnded();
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
    if (m_silentTicks >= kSilentTicksForRestart && getSrvStatus() == SrvStatusStopped)
        scheduleRestart("silent");
}

void SrvCtrllerMac::scheduleRestart(const char *reason)
{
    if (!m_wanted || m_exiting || m_startPause.isActive() || m_restartTimer.isActive())
        return;
    int delayMs = 0;
    if (m_restartsWithoutAnswer > 0) {
        const int doublings = qMin(m_restartsWithoutAnswer - 1, 16);
        delayMs = int(qMin<qint64>(qint64(m_options.restartBackoffMs) << doublings, m_options.restartBackoffMaxMs));
    }
    ++m_restartsWithoutAnswer;
    qCInfo(lcSrvCtrl).nospace() << "screen server " << reason << "; starting it again in " << delayMs << " ms";
    m_restartTimer.start(delayMs);
}

void SrvCtrllerMac::readyReadReaderSlot()
{
}

void SrvCtrllerMac::readyReadWriteSlot()
{
    // Another user's datagrams are dropped unread, so they cannot hide an answer.
    LocalDatagramSocket::Datagram last;
    bool any = false;
    while (m_controlSocket->hasPendingDatagrams()) {
        LocalDatagramSocket::Datagram datagram = m_controlSocket->receive();
        if (LocalDatagramSocket::fromThisUser(datagram)) {
            last = std::move(datagram);
            any = true;
        }
    }
    if (!any)
        return;
    QByteArray text = last.data;
    const int end = text.indexOf('\0');
    if (end >= 0)
        text.truncate(end);
    // Only the server we started last, while it runs, may say it is there.
    if (text != "~PONG|" || m_server.processId() <= 0)
        return;
    if (m_restartsWithoutAnswer > 0)
        qCInfo(lcSrvCtrl) << "screen server answers again";
    m_running = true;
    m_missCount = 0;
    m_silentTicks = 0;
    m_restartsWithoutAnswer = 0;
    setSrvStatus(SrvStatusRunning);
}

void SrvCtrllerMac::sendMsg(const QByteArray &data)
{
    // Its address can be named by any local process; tied to the server, it
    // hears from nobody else.
    if (m_controlSocket && !m_options.controlPath.isEmpty())
        m_controlSocket->exchangeWith(data, m_options.controlPath);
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
    // Nothing to gain: the server runs as this user.
}

void SrvCtrllerMac::rootRun()
{
    if (m_server.isRunning()) {
        // A server that fell silent is still our child until it is reaped.
        m_server.kill();
        m_server.waitForFinished(1000);
    }
    QStringList arguments;
    if (m_options.operate && m_options.operate())
        arguments << QStringLiteral("--operate");
    // The server puts its sockets beside the control socket we talk to, in
    // the folder this process chose, rather than choosing again: names in a
    // shared folder may have changed hands since.
    if (!m_options.controlPath.isEmpty())
        arguments << QStringLiteral("--runtime-folder") << QFileInfo(m_options.controlPath).path();
    // The system sends it SIGTERM when the GUI thread, which started it and
    // lives as long as this program, ends: no way of ending (a crash, a kill,
    // a quit that stops nothing) leaves the screen served without its owner.
    if (!m_server.start(m_options.program, arguments, QFileInfo(m_options.program).absolutePath()))
        qCWarning(lcSrvCtrl) << "cannot start the screen server";
}
