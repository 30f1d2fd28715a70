/*
 * Ties the screen saver setting to the coordinator's lifetime: off once the local device is
 * collected, on again at destruction.
 */
#include "core/mediator.h"

#include "core/appglobaldata.h"

Mediator *gMediator = nullptr;

Mediator::Mediator(QApplication *app, QObject *parent) : QObject(parent), app(app)
{
    AppGlobalData::d()->collectLocalDeviceInfo();
    AppGlobalData::d()->setScreenSaver(false);
}

Mediator::~Mediator()
{
    AppGlobalData::d()->setScreenSaver(true);
}

Mediator *Mediator::inst()
{
    return gMediator;
}

void Mediator::run()
{
}
