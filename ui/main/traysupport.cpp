/*
 * Answers from g_override unless that is negative, and otherwise asks Qt anew on each call.
 */
#include "ui/main/traysupport.h"

#include <QSystemTrayIcon>

namespace {
int g_override = -1;
}

namespace traysupport {

bool available()
{
    if (g_override >= 0)
        return g_override != 0;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void setAvailableOverride(int available)
{
    g_override = available < 0 ? -1 : (available ? 1 : 0);
}

} // namespace traysupport
