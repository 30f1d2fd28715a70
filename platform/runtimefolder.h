#pragma once

#include <string>

// This user's private folder for the program's sockets and locks: "quorvel"
// in XDG_RUNTIME_DIR when that is a folder of this user that nobody else may
// enter, else "quorvel-<uid>" in TMPDIR (or /tmp), the first of eight such
// names that another user has not taken, else "quorvel-run-<host>" in the
// user's cache folder, else ".quorvel-run-<host>" in the home folder. Whatever
// is used is a real folder (no link) of this user, open to nobody else. Plain
// C++, so that the screen server, which links no Qt, uses the same code.
//
// A process chooses once: names in a shared folder come and go with other
// users, and two lookups could land in two folders. The program hands its
// choice to the screen server it starts (adopt()).
namespace RuntimeFolder {

// The folder this process uses, made (0700) when missing. Chosen at the first
// call and kept; made again under the same name should it vanish. Empty when
// none can be had, or when the one chosen has since become someone else's.
std::string path();

// `name` in that folder; empty when there is no folder.
std::string file(const std::string &name);

// Makes `folder`, chosen by the process that started this one, the folder of
// this process. False, and nothing chosen, when it is not a private folder of
// this user.
bool adopt(const std::string &folder);

// Drops the choice, so that the next call chooses anew; for tests that
// change the environment.
void chooseAgain();

} // namespace RuntimeFolder
