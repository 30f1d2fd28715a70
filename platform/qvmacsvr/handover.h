#pragma once

// The handover socket, beside the RFB socket file: whoever asks there (this
// user alone can) is given a TCP connection of its own to the scraper, as one
// byte with the descriptor beside it, and the forwarder keeps no part in it.
// The updates then go from the scraper to the asker with no copy between.
// An asker that gets nothing (the scraper could not be reached) takes the
// socket file instead.

// The next asker, non-blocking; -1 when none is waiting.
int acceptAsker(int handover);

// Hands `connection` to `asker` and closes both on this side.
void handOver(int asker, int connection);
