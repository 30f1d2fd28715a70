// The UI singleton must be gone before the application object is: its usage
// recorder holds timers and network objects that need the application.
// main() never releases it itself; this checks that the post routine does.

#include "toolkittestsupport.h"

#include "stats/cybaseinfomanager.h"
#include "stats/cybehaviorlib.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QApplication>
#include <cstdio>

namespace {
enum class Released { Not, WithApplication, WithoutApplication };
Released g_released = Released::Not;

void checkAtExit()
{
    if (g_released != Released::WithApplication) {
        std::fprintf(stderr, "FAIL: the UI singleton was %s\n",
                     g_released == Released::Not ? "never released" : "released after the application");
        std::_Exit(1);
    }
    std::fprintf(stderr, "PASS: released while the application existed\n");
}
} // namespace

int main(int argc, char **argv)
{
    std::atexit(checkAtExit); // runs after the singleton's own atexit hook
    {
        QApplication app(argc, argv);
        toolkittest::AppDir appDir;
        QVUIDataManager *ui = QVUIDataManager::GetInstance();
        ui->initLanguageModule(&app);
        ui->initUIDataModule(1280, 720);
        QObject::connect(ui->behaviorLib->baseInfoManager(), &QObject::destroyed, [] {
            g_released = QCoreApplication::instance() ? Released::WithApplication : Released::WithoutApplication;
        });
    }
    return 0;
}
