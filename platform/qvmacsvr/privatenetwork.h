#pragma once

// The scraper's private network: a network namespace of its own, in a user
// namespace of its own where the user stays itself, so that it serves over
// TCP with no port anybody else can reach.

// Whether the X server of `display` can be reached from a private network:
// only through its socket file "/tmp/.X11-unix/X<N>" (the abstract socket and
// TCP stay outside), and only when that file is provably the X server's: a
// socket owned by root or this user, in a folder nobody else can swap it in,
// served by a process of root or this user. Anybody can create that file
// where the server has none; the scraper would hand them the user's X cookie.
bool displayReachableFromPrivateNetwork(const char *display);

// Moves this process into the namespaces and brings their loopback up; when
// user namespaces are refused, a network namespace alone where privileges
// allow. False, with nothing changed, when neither can be had. Past the
// unshare, a failure ends the process (status 127): a namespace half set up
// has nothing of this user to serve the screen with.
bool enterPrivateNetwork();
