// latescraper: stands in for the scraper (run under its name) where a test
// needs one that takes connections only when told, as a real one that is
// slow to start. Once the file named by LATESCRAPER_GO exists, it listens on
// the "-rfbport" given (127.0.0.1) or on the "-rfbunixpath" given, and closes
// every connection it takes.

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    int port = -1;
    const char *path = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-rfbport") == 0)
            port = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "-rfbunixpath") == 0)
            path = argv[i + 1];
    }
    const char *go = std::getenv("LATESCRAPER_GO");
    if (!go || (port <= 0 && !path))
        return 2;
    struct stat st {};
    while (::stat(go, &st) != 0) {
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    int listener = -1;
    if (path) {
        listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path, sizeof(address.sun_path) - 1);
        ::unlink(path);
        if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
            return 1;
    } else {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
            return 1;
    }
    if (::listen(listener, 8) != 0)
        return 1;
    for (;;) {
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection >= 0)
            ::close(connection);
    }
}
