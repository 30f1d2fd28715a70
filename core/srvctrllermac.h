#pragma once

#include "core/isrvctrller.h"
#include "core/ports.h"

#include <QTimer>

#include <functional>

class QProcess;
class QUdpSocket;

// Starts the screen server program "qvmacsvr" from the application directory,
// pings it once a second over UDP and stops it.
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
        quint16 controlPort = port_udp_server_send;
        std::function<void(const QString &name)> killByName;
        int startPauseMs = 800;
        int stopPauseMs = 1000;
    };

    explicit SrvCtrllerMac(QObject *parent = nullptr);
    SrvCtrllerMac(const Options &options, QObject *parent = nullptr);

    void start() override;
    void stop(bool) override;

public slots:
    void readyReadWriteSlot();
    void timerDetectSvrSlot();

private:
    void initConn();
    void sendMsg(const QByteArray &data);
    void sendPing();
    void killZombie(const QString &name);
    void rootRun();

    QUdpSocket *m_udpSocket = nullptr;
    QTimer m_detectTimer;
    qint32 m_missCount = 1;
    QProcess *m_process = nullptr;

    Options m_options;
};
