#pragma once
// Fuzz targets of the RFB client. They assert invariants (no crash, no
// out-of-bounds access, no hang), not outputs.

#include <cstddef>
#include <cstdint>

// A record after a handshake, with a framebuffer whose size comes from the
// first 4 input bytes (each side 1..256; the top two bits of the first pick
// 32, 16 or 8 bits per pixel), handling server messages from the rest until
// one fails or the input ends.
int fuzzServerMessages(const uint8_t* data, size_t size);
// The initialisation phase (version, security, ServerInit) on the input.
int fuzzHandshake(const uint8_t* data, size_t size);
// One ZRLE or ZYWRLE tile after inflation: the first 4 bytes pick the client
// format, the tile's width and height (1..64) and the ZYWRLE level (0..3).
// Aborts when the decoder claims more bytes than it was given or changes a
// pixel outside the tile.
int fuzzZrleTile(const uint8_t* data, size_t size);
