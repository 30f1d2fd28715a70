// stallingscraper: stands in for the scraper (run under its name) where a test
// needs one that stops taking connections while it goes on serving those it
// has, as the real one does while an X call holds it up. It listens on the
// "-rfbport" given, on 127.0.0.1, with the smallest backlog, and echoes every
// connection's bytes back. A line "stop\n" from a connection stops it
// accepting, "go\n" lets it accept again; each is echoed once it took effect.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    int port = -1;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-rfbport") == 0)
            port = std::atoi(argv[i + 1]);
    if (port <= 0)
        return 2;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || ::listen(listener, 1) != 0)
        return 1;
    struct Connection {
        int fd;
        std::string pending; // an unfinished line
    };
    std::vector<Connection> connections;
    std::vector<pollfd> fds;
    bool accepting = true;
    for (;;) {
        fds.assign({{accepting ? listener : -1, POLLIN, 0}});
        for (const Connection &c : connections)
            fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0)
            return 1;
        for (size_t i = 0; i < connections.size(); ++i) {
            Connection &c = connections[i];
            if (c.fd < 0 || !(fds[1 + i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t got = ::read(c.fd, buffer, sizeof(buffer));
            if (got <= 0) {
                ::close(c.fd);
                c.fd = -1;
                continue;
            }
            c.pending.append(buffer, size_t(got));
            for (size_t end; (end = c.pending.find('\n')) != std::string::npos; c.pending.erase(0, end + 1)) {
                const std::string line = c.pending.substr(0, end + 1);
                if (line == "stop\n")
                    accepting = false;
                else if (line == "go\n")
                    accepting = true;
                if (::write(c.fd, line.data(), line.size()) != ssize_t(line.size()))
                    return 1;
            }
        }
        if (accepting && (fds[0].revents & POLLIN)) {
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection >= 0)
                connections.push_back({connection, std::string()});
        }
    }
}
