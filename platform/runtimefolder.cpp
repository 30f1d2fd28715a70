#include "platform/runtimefolder.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace RuntimeFolder {
namespace {

std::mutex chosenMutex;
std::string chosen;

// A folder (not a link to one) owned by this user, made 0700 when missing.
// One the user made readable by others is closed again; it holds our sockets.
bool take(const std::string &folder)
{
    if (folder.empty() || folder[0] != '/')
        return false;
    ::mkdir(folder.c_str(), 0700);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

bool isPrivateFolder(const char *folder)
{
    struct stat st {};
    return folder && folder[0] == '/' && ::stat(folder, &st) == 0 && S_ISDIR(st.st_mode)
           && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::string absoluteVariable(const char *name)
{
    const char *value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string homeFolder()
{
    std::string home = absoluteVariable("HOME");
    if (home.empty()) {
        std::vector<char> buffer(16384);
        passwd entry {};
        passwd *found = nullptr;
        if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
            && found->pw_dir[0] == '/')
            home = found->pw_dir;
    }
    return home;
}

// A home folder may be shared by several machines; their sockets and locks
// must not meet.
std::string hostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0')
        return "localhost";
    std::string host(name);
    for (char &c : host) {
        if (c == '/')
            c = '_';
    }
    return host;
}

struct Candidate
{
    std::string folder;
    std::string parent; // made (0700) first when missing
};

// The folders this user's processes may use, best first.
std::vector<Candidate> candidates()
{
    std::vector<Candidate> folders;
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime))
        folders.push_back({std::string(runtime) + "/quorvel", {}});
    // A shared folder: another user may have taken a name first. The names
    // are tried in the same order by every process of this user.
    std::string temp = absoluteVariable("TMPDIR");
    if (temp.empty())
        temp = "/tmp";
    const std::string stem = temp + "/quorvel-" + std::to_string(::geteuid());
    constexpr int kNames = 8;
    for (int n = 0; n < kNames; ++n)
        folders.push_back({n == 0 ? stem : stem + '-' + std::to_string(n), {}});
    // Folders no other user can name first.
    const std::string home = homeFolder();
    std::string cache = absoluteVariable("XDG_CACHE_HOME");
    if (cache.empty() && !home.empty())
        cache = home + "/.cache";
    const std::string host = hostName();
    if (!cache.empty())
        folders.push_back({cache + "/quorvel-run-" + host, cache});
    if (!home.empty())
        folders.push_back({home + "/.quorvel-run-" + host, {}});
    return folders;
}

} // namespace

std::string path()
{
    const std::lock_guard<std::mutex> lock(chosenMutex);
    if (!chosen.empty())
        return take(chosen) ? chosen : std::string();
    for (const Candidate &candidate : candidates()) {
        if (!candidate.parent.empty())
            ::mkdir(candidate.parent.c_str(), 0700);
        if (take(candidate.folder)) {
            chosen = candidate.folder;
            return chosen;
        }
    }
    return std::string();
}

std::string file(const std::string &name)
{
    const std::string folder = path();
    return folder.empty() ? folder : folder + '/' + name;
}

bool adopt(const std::string &folder)
{
    const std::lock_guard<std::mutex> lock(chosenMutex);
    if (!take(folder))
        return false;
    chosen = folder;
    return true;
}

void chooseAgain()
{
    const std::lock_guard<std::mutex> lock(chosenMutex);
    chosen.clear();
}

} // namespace RuntimeFolder
