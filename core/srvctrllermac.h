#pragma once

#include "core/isrvctrller.h"
#include "core/ports.h"
#include "platform/childprocess.h"

#include <QTimer>

#include <functional>

class LocalDatagramSocket;

// Starts the screen server program "qvmacsvr" from the application directory,
// pings it once a second through its control socket in this user's runtime
// folder and stops it. The status is running only once the server started
// last has answered, and stopped as soon as its process ends or a relay
// cannot reach it. A server that ends, falls silent or cannot be reached
// while it is wanted is started again, waiting longer after each start that
// brought no answer. What the server writes to its standard error goes to
// the log. The server takes viewers' keys and
// pointer only when "operate" was on at its start, and the system ends it
// when this program is gone.
class SrvCtrllerMac : public ISrvCtrller
{
    Q_OBJECT
public:
    // What the controller runs and talks to; tests replace the program, the
    // killer and the pauses.
    struct Options
    {
        Options();
        QString program;                                   // <application directory>/qvmacsvr
        QString controlPath;                               // <runtime folder>/qvmacsvr.ctl; the server's folder
        std::function<void(const QString &name)> killByName;
        // The ping tick; tests that tick by hand make it too long to come.
        int tickMs = 1000;
        // Whether the server about to start lets viewers drive this computer:
        // the user's "operate" setting, read at each start.
        std::function<bool()> operate;
        int startPauseMs = 800;
        int stopPauseMs = 1000;
        // Wait before the second restart in a row without an answer; it
        // doubles with each further one up to the cap. The first is at once.
        int restartBackoffMs = 2000;
        int restartBackoffMaxMs = 60000;
    };

    explicit SrvCtrllerMac(QObject *parent = nullptr);
    SrvCtrllerMac(const Options &options, QObject *parent = nullptr);

    void start() override;
    void stop(bool) override;
    bool isRunning() override;
    SrvStatus getSrvStatus() override;
    void setSrvStatus(SrvStatus status) override;

    // The program is on its way out: no server is started or started again
    // from here on, and the pings end. Also taken when the application is
    // about to quit.
    void beginExit();

    // The server process started last while it runs, else 0; for tests.
    pid_t serverProcessId() const { return m_server.processId(); }

    void getSU();
    void killZombie(int pid);
    int ps(const QString &name);

signals:
    void statusChanged(SrvStatus status);

public slots:
    void readyReadReaderSlot();
    void readyReadWriteSlot();
    void timerDetectSvrSlot();
    // A relay could not reach the running server: the screen is not served,
    // whatever the server answers. Taken as a server that ended.
    void screenServerUnreachable();

private:
    void initConn();
    void sendMsg(const QByteArray &data);
    void sendPing();
    void killZombie(const QString &name);
    void rootRun();
    void finishStart();
    void serverEnded();
    void restartIfSilent();
    void scheduleRestart(const char *reason);

    LocalDatagramSocket *m_controlSocket = nullptr;
    QTimer m_detectTimer;
    qint32 m_missCount = 1;
    ChildProcess m_server;

    Options m_options;
    // The pause between "killall" and the launch, on the event loop rather
    // than a sleep, so the window can come up meanwhile.
    QTimer m_startPause;
    QTimer m_restartTimer;
    // Cleared only by stop(): a server that dies meanwhile is started again.
    bool m_wanted = false;
    bool m_exiting = false;
    int m_silentTicks = 0;
    int m_restartsWithoutAnswer = 0;
};
