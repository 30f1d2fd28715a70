#pragma once

#include <QtGlobal>

namespace platform {

// Tells the desktop that the user is active, so it neither blanks the display
// nor starts the screen saver. Fire and forget: never blocks, and does nothing
// when there is no session bus.
void reportUserActivity();

// How many reports this process has made; lets tests observe the timing.
quint64 userActivityReportCount();

} // namespace platform
