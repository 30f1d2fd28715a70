#pragma once

#include <QObject>
#include <QSize>

class QImage;

// What is known of the local screen server: stopped (or silent) or running.
enum SrvStatus {
    SrvStatusStopped = 0,
    SrvStatusRunning = 4,
};
Q_DECLARE_METATYPE(SrvStatus)

// Keeps the screen server's status and gives the default behaviour of a controller.
class ISrvCtrller : public QObject
{
    Q_OBJECT
public:
    explicit ISrvCtrller(QObject *parent = nullptr);

public slots:
    virtual void start();
    virtual void restart();
    virtual void stop(bool);
    virtual bool isRunning();
    virtual SrvStatus getSrvStatus();
    virtual void setScreenSize(QSize size);
    virtual void setDevicePixelRatio(float ratio);
    virtual void setSrvStatus(SrvStatus status);

signals:
    void statusChanged(SrvStatus status);
    void requestImage(QImage **image);

protected:
    // Takes the new status; false when it was already the current one.
    bool applySrvStatus(SrvStatus status);

    bool m_running = false;
    SrvStatus m_srvStatus = SrvStatusStopped;
    QSize m_screenSize;
    float m_devicePixelRatio = 1.0f;
};
