#pragma once

// The program's fixed ports.
constexpr int port_udp_ctrl = 14130;        // LAN protocol, every device
constexpr int port_tcp_local = 14131;       // relay, loopback side for the local viewer
constexpr int port_tcp_remote = 14132;      // relay, a sender's stream arrives here
constexpr int port_vnc_server = 5999;       // local screen server (RFB), loopback
constexpr int port_udp_server_send = 13132; // local screen server control, loopback
