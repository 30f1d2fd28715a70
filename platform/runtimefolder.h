#pragma once

#include <string>

// This user's private folder for the program's sockets: "quorvel" in
// XDG_RUNTIME_DIR when that is a folder of this user that nobody else may
// enter, else "quorvel-<uid>" in TMPDIR (or /tmp). Whatever is used is a real
// folder (no link) of this user, open to nobody else. Plain C++, so that the
// screen server, which links no Qt, finds the same folder as the program.
namespace RuntimeFolder {

// The folder, made (0700) when missing if `create`; empty when none can be had.
// A name in TMPDIR that another user holds is passed over for the next one.
std::string path(bool create = true);

// `name` in that folder; empty when there is no folder.
std::string file(const std::string &name, bool create = true);

} // namespace RuntimeFolder
