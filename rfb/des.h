#pragma once
// DES (FIPS 46-3) for VNC authentication. Each caller keeps its own key
// schedule, so two connections may authenticate at the same moment.

#include <cstddef>
#include <cstdint>

struct rfbDesKeySchedule {
    uint64_t roundKeys[16]; // 48 bits each, in the order they are applied
};

enum { rfbDesEncrypt = 0, rfbDesDecrypt = 1 };

// Builds the schedule from 8 key bytes whose bits are taken least significant
// first (the VNC order, the mirror of the standard's); direction 1 decrypts.
void rfbClientDesKey(const uint8_t key[8], int direction, rfbDesKeySchedule* schedule);
// One 8-byte block; in and out may be the same buffer.
void rfbClientDes(const rfbDesKeySchedule& schedule, const uint8_t in[8], uint8_t out[8]);

// The VNC authentication response, in place on the 16-byte challenge; the key
// is the first 8 bytes of the password, padded with zero bytes.
void rfbClientEncryptBytes(uint8_t challenge[16], const char* password);
// MSLogon's chained encryption, in place; length is a multiple of 8.
void rfbClientEncryptBytes2(uint8_t* buffer, size_t length, const uint8_t key[8]);
