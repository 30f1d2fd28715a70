#pragma once

#include <QApplication>

class SingleInstance;

// The application object of a program that runs once per user. A second start
// finds isRunning() true and may send the first a message. Always a GUI
// application; the flag is accepted for callers that pass it.
class QtSingleApplication : public QApplication
{
    Q_OBJECT
public:
    QtSingleApplication(int &argc, char **argv, bool GUIenabled = true);

    bool isRunning() const;
    bool sendMessage(const QString &message, int timeout = 5000);
    // See SingleInstance::takeOverStaleLock().
    bool takeOverStaleLock();

signals:
    void messageReceived(const QString &message);

private:
    SingleInstance *instance;
};
