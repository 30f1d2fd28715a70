/*
 * Keeps a status and a running flag in step: start() and stop() launch or end no process here,
 * they only pass the new status to the virtual setSrvStatus(), which emits statusChanged once per
 * real change.
 */
#include "core/isrvctrller.h"

ISrvCtrller::ISrvCtrller(QObject *parent)
    : QObject(parent)
{
}

void ISrvCtrller::start()
{
    if (!isRunning())
        setSrvStatus(SrvStatusRunning);
}

void ISrvCtrller::restart()
{
    // A running controller reports stopped, then running; a stopped one reports only running.
    stop(false);
    start();
}

void ISrvCtrller::stop(bool)
{
    if (isRunning())
        setSrvStatus(SrvStatusStopped);
}

bool ISrvCtrller::isRunning()
{
    return m_running;
}

SrvStatus ISrvCtrller::getSrvStatus()
{
    return m_srvStatus;
}

void ISrvCtrller::setScreenSize(QSize size)
{
    m_screenSize = size;
}

void ISrvCtrller::setDevicePixelRatio(float ratio)
{
    m_devicePixelRatio = ratio;
}

void ISrvCtrller::setSrvStatus(SrvStatus status)
{
    if (applySrvStatus(status))
        emit statusChanged(status);
}

bool ISrvCtrller::applySrvStatus(SrvStatus status)
{
    if (status == m_srvStatus)
        return false;
    m_srvStatus = status;
    if (status == SrvStatusStopped)
        m_running = false;
    else if (status == SrvStatusRunning)
        m_running = true;
    return true;
}
