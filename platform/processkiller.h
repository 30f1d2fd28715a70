#pragma once

#include <QString>

// Ends processes by name, like "killall", but only those that run as this user
// in this network namespace: another user's program, or a copy of this program
// living in another namespace, is left alone.
namespace ProcessKiller {

// Sends SIGTERM to every matching process, waits up to graceMs for them to go
// and sends SIGKILL to those still there. Returns how many were signalled.
int killByName(const QString &name, int graceMs = 1000);

} // namespace ProcessKiller
