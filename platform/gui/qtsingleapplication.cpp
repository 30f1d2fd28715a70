#include "platform/gui/qtsingleapplication.h"

#include "platform/singleinstance.h"

#include <QFileInfo>

// QApplication's third parameter is the compile-time Qt version, not a GUI
// switch; passing the flag there would switch on old-version compatibility.
QtSingleApplication::QtSingleApplication(int &argc, char **argv, bool)
    : QApplication(argc, argv),
      instance(new SingleInstance(SingleInstance::defaultKey(QFileInfo(applicationFilePath()).fileName()), this))
{
    connect(instance, &SingleInstance::messageReceived, this, &QtSingleApplication::messageReceived);
}

bool QtSingleApplication::isRunning() const
{
    return instance->isRunning();
}

bool QtSingleApplication::sendMessage(const QString &message, int timeout)
{
    return instance->sendMessage(message, timeout);
}

bool QtSingleApplication::takeOverStaleLock()
{
    return instance->takeOverStaleLock();
}
