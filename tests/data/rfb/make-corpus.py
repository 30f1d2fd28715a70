#!/usr/bin/env python3
# Writes the seeds of the RFB fuzz corpus: one small stream per message kind.
# A server-message seed starts with the framebuffer size (the fuzz target's
# first 4 bytes), a handshake seed with the server's version. The x0vnc-*
# seeds beside them were recorded from X0tigervnc with `rfbsnap --record`.
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def u8(v): return struct.pack(">B", v & 0xFF)
def u16(v): return struct.pack(">H", v & 0xFFFF)
def u32(v): return struct.pack(">I", v & 0xFFFFFFFF)
def s32(v): return struct.pack(">i", v)
def px(rgb): return bytes([(rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255, 0])
def update(*rects): return u8(0) + u8(0) + u16(len(rects)) + b"".join(rects)
def rect(x, y, w, h, enc, body=b""): return u16(x) + u16(y) + u16(w) + u16(h) + s32(enc) + body


def fb(w, h, bits_per_pixel=32):
    top = {32: 0, 16: 0x40, 8: 0x80}[bits_per_pixel]
    return bytes([top | ((w - 1) >> 8), (w - 1) & 255]) + u16(h - 1)


def px16(v): return struct.pack("<H", v)


def hextile_body():
    body = b""
    body += u8(1) + b"".join(px(i * 0x010203) for i in range(16 * 16))   # raw tile
    body += u8(2 | 4 | 8) + px(0x102030) + px(0xA0B0C0) + u8(2) + u8(0x00) + u8(0x33) + u8(0xF0) + u8(0x00)
    body += u8(2 | 8 | 16) + px(0x000000) + u8(1) + px(0xFF0000) + u8(0x11) + u8(0x22)
    body += u8(0)                                                            # same background
    return body


server_messages = {
    "raw": fb(32, 32) + update(rect(1, 2, 3, 2, 0, b"".join(px(0x111111 * i) for i in range(6)))),
    "copyrect": fb(32, 32) + update(rect(0, 0, 4, 4, 0, b"".join(px(i) for i in range(16))),
                                    rect(2, 1, 4, 4, 1, u16(0) + u16(0))),
    "rre": fb(32, 32) + update(rect(2, 2, 10, 8, 2, u32(2) + px(0x112233) + px(0xAA0000) + u16(0) * 2 + u16(1) * 2
                                    + px(0xBB00) + u16(5) + u16(3) + u16(5) + u16(5))),
    "corre": fb(32, 32) + update(rect(1, 1, 6, 6, 4, u32(2) + px(0x010203) + px(0xCC) + bytes([0, 5, 6, 1])
                                      + px(0xCC0000) + bytes([2, 2, 2, 2]))),
    "hextile": fb(40, 20) + update(rect(0, 0, 33, 17, 5, hextile_body() + u8(0) * 3)),
    "cursors": fb(16, 16) + update(rect(3, 1, 10, 2, -240, bytes([255, 0, 0, 0, 0, 255, 0xFF, 0xC0, 0, 0x40,
                                                                   0xFF, 0xC0, 0xFF, 0x80])),
                                   rect(1, 1, 2, 2, -239, b"".join(px(i) for i in range(4)) + bytes([0x80, 0x40])),
                                   rect(5, 6, 0, 0, -232)),
    "pseudo": fb(16, 16) + update(rect(0, 0, 0, 0, -65536 * 2, b""),
                                  rect(0, 0, 0, 0, struct.unpack(">i", u32(0xFFFE0001))[0], b"\x7d" + b"\0" * 31 + b"\x0f" + b"\0" * 31),
                                  rect(0, 0, 8, 2, struct.unpack(">i", u32(0xFFFE0002))[0], b"\0" * 8),
                                  rect(0, 0, 5, 0, struct.unpack(">i", u32(0xFFFE0003))[0], b"Xvnc!"),
                                  rect(0, 0, 0, 0, -224)),
    "desktopsize": fb(8, 8) + update(rect(0, 0, 12, 10, -223), rect(0, 0, 12, 10, 0, px(0x123456) * 120)),
    "messages": fb(8, 8) + u8(2) + u8(1) + u8(0) + u16(0) + u16(2) + b"\0" * 12
                + u8(3) + b"\0" * 3 + u32(4) + b"clip" + u8(11) + b"\0" * 3 + u32(0xFFFFFFFF)
                + u8(11) + b"\0" * 3 + u32(2) + b"hi" + u8(250) + u8(0) + u8(1) + u8(2)
                + u8(4) + u8(0) + u16(10) + u16(6) + u8(15) + u8(0) + u16(4) + u16(4) + u16(9) + u16(7) + u16(0),
"hextile-16bpp": fb(20, 20, 16) + update(rect(0, 0, 17, 17, 5, u8(2 | 8 | 16) + px16(0x1234) + u8(1) + px16(0xF800)
                                                    + u8(0x11) + u8(0x22) + u8(1) + px16(0x07E0) * 1 + px16(0) * 15
                                                    + u8(2) + px16(0x001F) + u8(0))),
    "rre-8bpp": fb(20, 20, 8) + update(rect(2, 2, 10, 8, 2, u32(1) + u8(0x07) + u8(0xC0) + u16(1) * 4)),
    "compressed-headers": fb(16, 16) + update(rect(0, 0, 4, 4, 7, b"\x80" + px(0x123456)[:3])),
}

v38 = b"RFB 003.008\n"
init = u16(4) + u16(3) + bytes([32, 24, 0, 1]) + u16(255) * 3 + bytes([16, 8, 0, 0, 0, 0]) + u32(4) + b"desk"
handshake = {
    "none-38": v38 + u8(1) + u8(1) + u32(0) + init,
    "vnc-38": v38 + u8(2) + u8(18) + u8(2) + bytes(range(16)) + u32(0) + init,
    "none-33": b"RFB 003.003\n" + u32(1) + init,
    "reason": v38 + u8(0) + u32(4) + b"nope",
    "failed-38": v38 + u8(1) + u8(2) + bytes(range(16)) + u32(1) + u32(3) + b"bad",
    "ultra-316": b"RFB 003.016\n" + u32(2) + bytes(range(16)) + u32(0) + init,
}

for sub, seeds in (("server-messages", server_messages), ("handshake", handshake)):
    d = os.path.join(here, "corpus", sub)
    os.makedirs(d, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(d, name + ".bin"), "wb") as f:
            f.write(data)
