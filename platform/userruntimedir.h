#pragma once

#include <QString>

// The folder where the program keeps what only this user's processes may
// reach: the single-instance lock and socket, the screen server's socket.
// Never a shared folder such as /tmp itself, where another local user could
// create the names first.
namespace platform {

// "$XDG_RUNTIME_DIR/quorvel" when the runtime folder is this user's and
// closed to others; otherwise "<temp>/quorvel-<uid>", or the first of
// "<temp>/quorvel-<uid>-1" to "-9" that another user has not taken. Created
// with mode 0700 when missing; a folder that exists is used only when it is
// this user's own, not a link, and closed to everyone else. Empty when no
// such folder can be had.
QString userRuntimeDir();

// True when path is a folder (not a link) of this user that no one else may
// enter, list or write.
bool isPrivateFolder(const QString &path);

} // namespace platform
