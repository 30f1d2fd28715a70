#pragma once

// The control channel: a datagram socket file beside the RFB one. "~PING|"
// gets "~PONG|" back, "~KILL|" ends the server; only datagrams whose sender
// runs as this user count (the kernel vouches for the credentials).

#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

class ControlSocket
{
public:
    enum class Command { None, Ping, Kill };

    ~ControlSocket();

    // Binds the socket file, 0600. A second server fails here instead of
    // answering for the first; a socket left by a killed one is replaced.
    bool open(const std::string &path);
    int descriptor() const { return m_fd; }

    // Reads one datagram; a ping is answered at once while `answer`, else
    // once answerOwed() is called (the last one only).
    Command serveOne(bool answer = true);
    void answerOwed();

    // Removes the socket file when it is still the one this process made.
    void remove();

private:
    std::string m_path;
    int m_fd = -1;
    ino_t m_inode = 0;
    sockaddr_un m_owed {};       // who waits for an answer
    socklen_t m_owedLength = 0;
};
