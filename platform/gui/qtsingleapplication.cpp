#include "platform/gui/qtsingleapplication.h"

#include "platform/singleinstance.h"

#include <QFileInfo>

QtSingleApplication::QtSingleApplication(int &argc, char **argv, bool GUIenabled)
    : QApplication(argc, argv, GUIenabled),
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
