#include "core/appglobaldata.h"
#include "core/coordinator/mediator.h"
#include "core/qvoemconfig.h"
#include "platform/files/safefiles.h"
#include "platform/gui/fontsubstitutions.h"
#include "platform/gui/qtsingleapplication.h"
#include "platform/orphanreaper.h"
#include "platform/terminationsignals.h"
#include "ui/main/qvmainui.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcApp, "quorvel.app", QtCriticalMsg)

namespace {

constexpr qint64 MaxLogFileBytes = 0xA00000; // 10 MiB

// An oversized log from an earlier run is dropped rather than grown further.
void trimLogFile(const QString &path, bool enabled)
{
    if (enabled && QFileInfo(path).size() > MaxLogFileBytes)
        QFile::remove(path);
}

} // namespace

int main(int argc, char **argv)
{
    qSetMessagePattern(QStringLiteral("[%{function}](%{line}): %{message}"));
    // Nothing here draws with OpenGL; otherwise the X11 platform loads a GL
    // driver at start, tens of MiB resident for nothing.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");

    QtSingleApplication app(argc, argv, true);
    if (app.isRunning()) {
        // The running instance does not act on it; the second start just ends.
        // Nobody there to take it: the holder may have ended meanwhile, and
        // then its lock is free.
        if (app.sendMessage(QStringLiteral("raise_window_noop"), 5000) || !app.takeOverStaleLock())
            return 0;
    }
    // A logout or a shutdown ends the program as its own "Exit" does: the
    // viewer closed, the screen server stopped, the loop quit, and then the
    // coordinator's end says goodbye to the other devices and ends shares in
    // order. Signals that come meanwhile, or before the loop runs, change
    // nothing more.
    TerminationSignals terminationSignals;
    if (!terminationSignals.isActive())
        qCWarning(lcApp) << "cannot handle termination signals";
    bool ending = false;
    QObject::connect(&terminationSignals, &TerminationSignals::received, [&ending](int signal) {
        qCInfo(lcApp) << "ending on signal" << signal;
        if (ending || !gMediator)
            return;
        ending = true;
        if (QVMainUI *window = gMediator->mainWindow())
            window->hide();
        gMediator->exitAppSlot();
    });

    writablePath = QCoreApplication::applicationDirPath();
    const QVOEMConfig *oem = QVOEMConfig::GetInstance();
    // Paths follow the application name; the OEM name may hold "/" or "..".
    QCoreApplication::setApplicationName(platform::safeFileNamePart(oem->m_AppName));
    QGuiApplication::setApplicationDisplayName(oem->m_AppName);
    QCoreApplication::setApplicationVersion(QString::number(oem->m_AppInnerVersionNumber));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quorvel.example"));
    QCoreApplication::setOrganizationName(QStringLiteral("varnholt"));

    platform::setUpProgramFonts();

    const QString dataPath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dataPath);
    {
        const QSettings settings(AppGlobalData::userSettingsFile(dataPath), QSettings::IniFormat);
        trimLogFile(writablePath + QStringLiteral("/log.txt"),
                    settings.value(QStringLiteral("/debug/log2file"), true).toBool());
    }

    // Pictures and translations are found relative to the program's own folder.
    QDir::setCurrent(writablePath);

    // Where the program is the first process of its PID namespace, the
    // processes of a screen server that was killed come to it to be reaped.
    OrphanReaper orphans;
    gMediator = new Mediator(&app);
    gMediator->run();
    const int result = app.exec();
    delete gMediator;
    gMediator = nullptr;
    return result;
}
