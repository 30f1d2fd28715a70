#include "platform/runtimefolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace RuntimeFolder {
namespace {

enum class State { Ours, Missing, Foreign };

// Ours: a folder (not a link to one) owned by this user. One the user made
// readable by others is closed again; it holds our sockets.
State inspect(const std::string &folder)
{
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return errno == ENOENT ? State::Missing : State::Foreign;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return State::Foreign;
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return State::Foreign;
    return State::Ours;
}

bool isPrivateFolder(const char *folder)
{
    struct stat st {};
    return folder && folder[0] == '/' && ::stat(folder, &st) == 0 && S_ISDIR(st.st_mode)
           && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The folder when it is ours, made when missing; empty otherwise.
std::string take(const std::string &folder, bool create, bool *foreign)
{
    *foreign = false;
    if (create)
        ::mkdir(folder.c_str(), 0700);
    switch (inspect(folder)) {
    case State::Ours:
        return folder;
    case State::Missing:
        // Not made yet: this is where the first process that makes it puts it.
        return create ? std::string() : folder;
    case State::Foreign:
        *foreign = true;
        return std::string();
    }
    return std::string();
}

} // namespace

std::string path(bool create)
{
    bool foreign = false;
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime)) {
        const std::string found = take(std::string(runtime) + "/quorvel", create, &foreign);
        if (!found.empty() || !foreign)
            return found;
    }
    // A shared folder: another user may have taken a name first. The names
    // are tried in the same order by every process of this user, so all of
    // them settle on the same folder.
    const char *tmp = std::getenv("TMPDIR");
    const std::string base = tmp && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp");
    const std::string stem = base + "/quorvel-" + std::to_string(::geteuid());
    constexpr int kNames = 8;
    for (int n = 0; n < kNames; ++n) {
        const std::string found = take(n == 0 ? stem : stem + '-' + std::to_string(n), create, &foreign);
        if (!found.empty() || !foreign)
            return found;
    }
    return std::string();
}

std::string file(const std::string &name, bool create)
{
    const std::string folder = path(create);
    return folder.empty() ? folder : folder + '/' + name;
}

} // namespace RuntimeFolder
