#pragma once

// The program's fixed ports.
constexpr int port_udp_ctrl = 14130;        // LAN protocol, every device
constexpr int port_tcp_local = 14131;       // relay, loopback side for the local viewer
constexpr int port_tcp_remote = 14132;      // relay, a sender's stream arrives here
// The local screen server listens on no port: its RFB socket and its control
// socket lie in this user's runtime folder (platform/runtimefolder.h), where
// no other user can reach them.
constexpr const char screen_server_socket[] = "qvmacsvr.rfb";     // RFB, stream
constexpr const char screen_server_control[] = "qvmacsvr.ctl";    // "~PING|", "~KILL|", datagrams
// Where the screen server hands over a TCP connection of its own to its
// scraper (one byte, the descriptor beside it), when it has one to give.
constexpr const char screen_server_handover[] = "qvmacsvr.conn"; // stream
