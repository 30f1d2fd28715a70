// qvmacsvr: the local screen server.
//
// Serves the X display named by DISPLAY over RFB through TigerVNC's scraping
// server, run as a child, on a Unix socket in this user's runtime folder
// (mode 0600, no TCP port). Where the display can be reached from a private
// network, the scraper listens on TCP in a network namespace of its own,
// behind a forwarder that holds the socket file (over TCP it sends each
// update whole) and hands connections of their own to whoever asks
// (handover.h). "--no-namespace" (for tests and diagnosis), a display the
// namespace cannot reach safely, or a system that refuses namespaces has the
// scraper serve the socket file itself; which way it went goes to stderr,
// which the program logs. It answers the control datagrams on a socket beside
// it (controlsocket.h), pings only once the scraper takes connections.
// Keys, pointer and desktop-size changes from viewers are taken only when
// started with "--operate". The program hands over the runtime folder it uses
// with "--runtime-folder <folder>", so both meet in the same one; without it
// the server chooses one itself (a start by hand). SIGTERM, SIGINT and SIGHUP
// end it too; the program that starts it has the system send it SIGTERM when
// the program is gone. None of its processes holds a capability. The child
// never outlives it, and when the child cannot serve (no display, no server
// binary) this program ends as well, so the controller's ping falls silent.

#include "controlsocket.h"
#include "core/ports.h"
#include "platform/runtimefolder.h"
#include "privileges.h"
#include "scraper.h"
#include "socketfiles.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    ScraperStart start;
    const char *folder = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--operate") == 0) {
            start.operate = true;
        } else if (std::strcmp(argv[i], "--no-namespace") == 0) {
            start.privateNetwork = false;
        } else if (std::strcmp(argv[i], "--runtime-folder") == 0 && i + 1 < argc) {
            folder = argv[++i];
        } else {
            complain("usage: qvmacsvr [--operate] [--no-namespace] [--runtime-folder <folder>]");
            return 2;
        }
    }
    start.display = std::getenv("DISPLAY");
    if (!start.display || !*start.display) {
        complain("no DISPLAY to serve");
        return 1;
    }
    if (folder && !RuntimeFolder::adopt(folder)) {
        complain("the runtime folder handed over is not a private folder of this user");
        return 1;
    }
    const std::string controlPath = RuntimeFolder::file(screen_server_control);
    start.socketPath = RuntimeFolder::file(screen_server_socket);
    start.handoverPath = RuntimeFolder::file(screen_server_handover);
    if (controlPath.empty()) {
        complain("no private runtime folder for the sockets");
        return 1;
    }

    // Signals arrive through a descriptor, so the loop below sees them in turn.
    sigset_t handled;
    sigemptyset(&handled);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        sigaddset(&handled, signal);
    ::signal(SIGPIPE, SIG_IGN);
    ::sigprocmask(SIG_BLOCK, &handled, &start.originalMask);
    const int signals = ::signalfd(-1, &handled, SFD_CLOEXEC);

    ControlSocket control;
    if (signals < 0 || !control.open(controlPath)) {
        complain("cannot open the control socket");
        return 1;
    }

    const pid_t owner = ::getppid();
    const pid_t child = startScraper(start);
    if (child < 0) {
        complain("cannot start the RFB server");
        control.remove();
        return 1;
    }
    // The scraper's start may need privileges (a network namespace where
    // user namespaces are refused); what follows needs none.
    if (!dropPrivileges()) {
        complain("cannot give up privileges");
        stopScraper(child, 0);
        control.remove();
        return 1;
    }

    // An answer says that the screen can be served: none comes before the
    // scraper takes connections on the socket file (behind the forwarder,
    // which listens there only once the scraper listens in its network).
    // Until then the last ping waits, and the server looks again every 20 ms;
    // "~KILL|" and the signals count meanwhile.
    constexpr int kServingCheckMs = 20;
    bool serving = false;
    int result = 0;
    pollfd fds[] = {{signals, POLLIN, 0}, {control.descriptor(), POLLIN, 0}};
    for (bool running = true; running;) {
        if (!serving && listenedOn(start.socketPath)) {
            serving = true;
            control.answerOwed();
        }
        if (::poll(fds, 2, serving ? -1 : kServingCheckMs) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signals, &info, sizeof(info)) != ssize_t(sizeof(info)))
                continue;
            if (info.ssi_signo != SIGCHLD)
                break; // asked to end
            if (reaped(child)) {
                complain("the RFB server has ended");
                result = 1;
                break;
            }
            continue;
        }
        if ((fds[1].revents & POLLIN) && control.serveOne(serving) == ControlSocket::Command::Kill)
            running = false;
    }
    // The scraper first: its RFB socket must be gone before a new server may
    // take the control socket and start one of its own. The system has made
    // another process our parent when the owner died.
    // With the owner gone there is no grace: the screen must stop being served
    // at once, however loaded the machine.
    const bool ownerGone = ::getppid() != owner;
    stopScraper(child, ownerGone ? 0 : kScraperStopGraceMs);
    for (const std::string &path : {start.socketPath, start.handoverPath}) {
        if (staleSocket(path, SOCK_STREAM))
            ::unlink(path.c_str());
    }
    control.remove();
    return result;
}
