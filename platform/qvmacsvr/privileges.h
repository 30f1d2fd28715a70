#pragma once

// Gives up every capability this process holds, and the bounding set where
// it may (a process that holds CAP_SETPCAP, as a fresh user namespace's first
// process and root do), and sets no_new_privs, so neither this process nor a
// program it runs can gain a privilege again. False when any capability is
// left or no_new_privs could not be set.
bool dropPrivileges();
