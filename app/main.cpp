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
#include <QThread>

#include <chrono>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcApp, "quorvel.app", QtCriticalMsg)

namespace {

constexpr qint64 MaxLogFileBytes = 0xA00000; // 10 MiB

// An oversized log from an earlier run is dropped rather than grown further.
void trimLogFile(const QString &path, bool enabled)
{
    if (enabled && QFileInfo(path).size() > MaxLogFileBytes)
        QFile::remove(path);
}

bool gEnding = false;
bool gEnded = false;

// The program's own end, however it is asked for: the window hidden, the
// viewer closed, the screen server stopped, the loop told to quit. The
// coordinator's destruction then says goodbye to the other devices and ends
// shares in order.
void beginEnd()
{
    if (gEnding || !gMediator)
        return;
    gEnding = true;
    if (QVMainUI *window = gMediator->mainWindow())
        window->hide();
    gMediator->exitAppSlot();
}

void endCoordinator()
{
    gEnded = true;
    delete gMediator;
    gMediator = nullptr;
}

// Qt's X11 platform calls exit(1) from inside the loop once its display has
// gone, and a logout may end the X server before we hear SIGTERM. Static
// destructors would then run while the coordinator, its window, the relay and
// the viewers' threads still live, and crash. Registered once all of them
// are built, so it runs before those destructors: the program ends as after
// its loop, and exit() then goes on as after main.
void endBeforeStatics()
{
    // Only the loop's own thread may end its objects.
    if (gEnded || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    beginEnd();
    // What the loop's return would have said: viewers stop their workers.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    endCoordinator();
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
    // A logout or a shutdown ends the program as its own "Exit" does.
    // Signals that come meanwhile, or before the loop runs, change nothing
    // more, unless the end has stalled (TerminationSignals). Tests set the
    // forced-end interval in QUORVEL_FORCED_END_AFTER_MS (negative: never).
    bool intervalSet = false;
    const int forcedEndAfterMs = qEnvironmentVariableIntValue("QUORVEL_FORCED_END_AFTER_MS", &intervalSet);
    if (intervalSet)
        TerminationSignals::setForcedEndAfter(std::chrono::milliseconds(forcedEndAfterMs));
    TerminationSignals terminationSignals;
    if (!terminationSignals.isActive())
        qCWarning(lcApp) << "cannot handle termination signals";
    QObject::connect(&terminationSignals, &TerminationSignals::received, [](int signal) {
        qCInfo(lcApp) << "ending on signal" << signal;
        beginEnd();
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
    std::atexit(endBeforeStatics);
    const int result = app.exec();
    endCoordinator();
    return result;
}
