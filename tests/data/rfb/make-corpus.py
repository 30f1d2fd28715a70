#!/usr/bin/env python3
# Writes the seeds of the RFB fuzz corpus: one small stream per message kind.
# A server-message seed starts with the framebuffer size (the fuzz target's
# first 4 bytes), a handshake seed with the server's version. The x0vnc-*
# seeds beside them were recorded from X0tigervnc, the xvnc-* ones from Xvnc
# (Tight with and without JPEG, ZRLE), with `rfbsnap --record`.
import os
import struct
import zlib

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


# --- compressed encodings -------------------------------------------------------
def deflater():
    d = zlib.compressobj(6)
    return lambda data: d.compress(data) + d.flush(zlib.Z_SYNC_FLUSH)


def lzo_literals(data):
    # An LZO1X stream of one literal run (4..238 bytes) and the end marker.
    assert 4 <= len(data) <= 238
    return bytes([17 + len(data)]) + data + b"\x11\x00\x00"


def compact(n):
    out = bytes([(n & 0x7F) | (0x80 if n > 0x7F else 0)])
    if n > 0x7F:
        out += bytes([((n >> 7) & 0x7F) | (0x80 if n > 0x3FFF else 0)])
        if n > 0x3FFF:
            out += bytes([n >> 14])
    return out


def rgb24(w, h): return b"".join(bytes([x * 16 & 255, y * 30 & 255, (200 - x * 8) & 255]) for y in range(h) for x in range(w))
def cp(rgb): return px(rgb)[:3]


# 16 x 8 pictures made by libjpeg (quality 50): baseline and progressive.
jpeg_baseline = bytes.fromhex(
    "ffd8ffe000104a46494600010100000100010000ffdb004300100b0c0e0c0a100e0d0e1211101318281a181616183123"
    "251d283a333d3c3933383740485c4e404457453738506d51575f626768673e4d71797064785c656763ffdb0043011112"
    "121815182f1a1a2f63423842636363636363636363636363636363636363636363636363636363636363636363636363"
    "6363636363636363636363636363ffc00011080008001003012200021101031101ffc4001f0000010501010101010100"
    "000000000000000102030405060708090a0bffc400b5100002010303020403050504040000017d010203000411051221"
    "31410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738393a"
    "434445464748494a535455565758595a636465666768696a737475767778797a838485868788898a9293949596979899"
    "9aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1"
    "f2f3f4f5f6f7f8f9faffc4001f0100030101010101010101010000000000000102030405060708090a0bffc400b51100"
    "020102040403040705040400010277000102031104052131061241510761711322328108144291a1b1c109233352f015"
    "6272d10a162434e125f11718191a262728292a35363738393a434445464748494a535455565758595a63646566676869"
    "6a737475767778797a82838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4"
    "c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9faffda000c03010002110311003f00a1"
    "0e89fecd5f8744ff00668a28c7622a6ba9865b8aaba6a7ffd9")
jpeg_progressive = bytes.fromhex(
    "ffd8ffe000104a46494600010100000100010000ffdb004300100b0c0e0c0a100e0d0e1211101318281a181616183123"
    "251d283a333d3c3933383740485c4e404457453738506d51575f626768673e4d71797064785c656763ffdb0043011112"
    "121815182f1a1a2f63423842636363636363636363636363636363636363636363636363636363636363636363636363"
    "6363636363636363636363636363ffc20011080008001003012200021101031101ffc400150001010000000000000000"
    "0000000000000004ffc4001501010100000000000000000000000000000003ffda000c030100021003100000019e813f"
    "ffc400161000030000000000000000000000000000000103ffda000801010001050251144fffc4001711000301000000"
    "0000000000000000000000020304ffda0008010301013f01cd563fffc400161101010100000000000000000000000000"
    "030002ffda0008010201013f0174d5ffc40014100100000000000000000000000000000010ffda0008010100063f023f"
    "ffc4001510010100000000000000000000000000000061ffda0008010100013f219a6fffda000c030100020003000000"
    "1087ffc4001511010100000000000000000000000000002100ffda0008010301013f100b7fffc4001511010100000000"
    "000000000000000000002100ffda0008010201013f10437fffc40014100100000000000000000000000000000010ffda"
    "0008010100013f1012ffd9")


def tight_basic(d, control, data, filter_bytes=b""):
    body = bytes([control]) + filter_bytes
    return body + (data if len(data) < 12 else compact(len(z := d(data))) + z)


def compressed_seeds():
    seeds = {}
    z = deflater()
    a, b = z(b"".join(px(i * 0x030201) for i in range(12))), z(b"".join(px(i * 0x010203) for i in range(6)))
    seeds["zlib"] = fb(16, 16) + update(rect(1, 1, 4, 3, 6, u32(len(a)) + a), rect(5, 5, 3, 2, 6, u32(len(b)) + b))
    ultra = lzo_literals(b"".join(px(i * 0x050403) for i in range(12)))
    seeds["ultra"] = fb(16, 16) + update(rect(2, 2, 4, 3, 9, u32(len(ultra)) + ultra), rect(0, 0, 2, 2, 9, u32(0)))
    subrects = (u16(1) + u16(1) + u16(2) + u16(2) + u32(0) + b"".join(px(i * 0x111111) for i in range(4))
                + u16(0) + u16(0) + u16(9) + u16(9) + u32(5))
    uz = lzo_literals(subrects)
    seeds["ultrazip"] = fb(16, 16) + update(rect(2, len(subrects), 0, 0, -65527, u32(len(uz)) + uz))

    t = deflater()
    palette2 = u8(1) + u8(1) + cp(0x102030) + cp(0xA0B0C0)
    palette5 = u8(1) + u8(4) + b"".join(cp(i * 0x202020) for i in range(5))
    grad = bytes((i * 7) & 255 for i in range(10 * 6 * 3))
    seeds["tight"] = fb(32, 32) + update(
        rect(0, 0, 8, 8, 7, b"\x80" + cp(0x123456)),
        rect(8, 0, 1, 3, 7, tight_basic(t, 0x00, rgb24(1, 3))),
        rect(8, 3, 10, 6, 7, tight_basic(t, 0x00, rgb24(10, 6))),
        rect(0, 8, 10, 4, 7, tight_basic(t, 0x40, bytes([0x5A, 0xC0] * 4), palette2)),
        rect(10, 8, 9, 5, 7, tight_basic(t, 0x40, bytes(i % 5 for i in range(45)), palette5)),
        rect(0, 14, 10, 6, 7, tight_basic(t, 0x40, grad, u8(2))),
        rect(12, 14, 10, 6, 7, tight_basic(deflater(), 0xA0, rgb24(10, 6))),
        rect(0, 22, 10, 6, 7, tight_basic(deflater(), 0x11, rgb24(10, 6))))
    seeds["tight-jpeg"] = fb(32, 32) + update(rect(0, 0, 16, 8, 7, b"\x90" + compact(len(jpeg_baseline)) + jpeg_baseline),
                                              rect(16, 8, 16, 8, 7, b"\x90" + compact(len(jpeg_progressive)) + jpeg_progressive))
    seeds["tight-16bpp"] = fb(32, 32, 16) + update(
        rect(0, 0, 8, 8, 7, b"\x80" + px16(0x1234)),
        rect(8, 0, 10, 6, 7, tight_basic(deflater(), 0x40, bytes(range(120)), u8(2))),
        rect(0, 8, 16, 8, 7, b"\x90" + compact(len(jpeg_baseline)) + jpeg_baseline))
    seeds["tight-8bpp"] = fb(32, 32, 8) + update(
        rect(0, 0, 10, 6, 7, tight_basic(deflater(), 0x40, bytes(range(60)), u8(2))),
        rect(0, 8, 16, 8, 7, b"\x90" + compact(len(jpeg_baseline)) + jpeg_baseline))

    tiles = (u8(1) + cp(0x112233)                                          # 64 x 64 solid
             + u8(3) + cp(1) + cp(2) + cp(3) + bytes([0x19] * (9 * 64))    # 36 x 64 packed palette
             + u8(128) + cp(0x445566) + b"\xff\x00" + cp(0x778899) + b"\x7f"  # 64 x 6 plain runs
             + u8(130) + cp(0xAA) + cp(0xBB) + b"\x81\x50\x00" + b"\x01" * 134)  # 36 x 6 palette runs
    zz = deflater()
    zt = zz(tiles)
    raw_tile = zz(u8(0) + b"".join(cp(i * 0x0A0B0C) for i in range(12)))
    seeds["zrle"] = fb(120, 80) + update(rect(1, 1, 100, 70, 16, u32(len(zt)) + zt),
                                         rect(100, 70, 4, 3, 16, u32(len(raw_tile)) + raw_tile))
    zy = deflater()
    nested = zy(u8(0) + u8(0) + b"".join(cp(i * 0x030507) for i in range(7 * 9)))
    seeds["zywrle"] = fb(16, 16) + update(rect(1, 1, 7, 9, 17, u32(len(nested)) + nested))
    z16 = deflater()
    t16 = z16(u8(0) + b"".join(px16(i * 0x0841) for i in range(12)) + u8(2) + px16(0) + px16(0xFFFF) + b"\xa5\x5a\xa5")
    seeds["zrle-16bpp"] = fb(16, 16, 16) + update(rect(0, 0, 4, 3, 16, u32(len(t16) - 0) + t16))
    z8 = deflater()
    t8 = z8(u8(0) + bytes(range(12)))
    seeds["zrle-8bpp"] = fb(16, 16, 8) + update(rect(0, 0, 4, 3, 16, u32(len(t8)) + t8))
    return seeds


server_messages.update(compressed_seeds())


# One tile after inflation, for the zrle-tile target: format (0: 32, 1: 16,
# 2: 8 bits per pixel), width - 1, height - 1, ZYWRLE level, then the tile.
def tile_head(fmt, w, h, level=0): return bytes([fmt, w - 1, h - 1, level])


def packed_tile(size, w, h):
    bits = 1 if size == 2 else 2 if size <= 4 else 4 if size <= 16 else 8
    out = u8(size) + b"".join(cp(i * 0x0F0F0F) for i in range(size))
    for y in range(h):
        row, acc, used = b"", 0, 0
        for x in range(w):
            acc |= ((x + 3 * y) % size) << (8 - bits - used)
            used += bits
            if used == 8:
                row += bytes([acc]); acc = used = 0
        if used:
            row += bytes([acc])
        out += row
    return out


zrle_tile = {
    "raw": tile_head(0, 5, 3) + u8(0) + b"".join(cp(i * 0x0B0A09) for i in range(15)),
    "solid": tile_head(0, 64, 64) + u8(1) + cp(0x102030),
    "palette2": tile_head(0, 64, 64) + packed_tile(2, 64, 64),
    "palette3": tile_head(0, 61, 40) + packed_tile(3, 61, 40),
    "palette16": tile_head(0, 64, 64) + packed_tile(16, 64, 64),
    "palette40": tile_head(0, 9, 9) + packed_tile(40, 9, 9),
    "plain-runs": tile_head(0, 64, 64) + u8(128) + cp(0xAA) + b"\xff\xff\x03" + cp(0xBB) + b"\xff" * 14 + b"\x0b",
    "palette-runs": tile_head(0, 20, 5) + u8(131) + cp(1) + cp(2) + cp(3) + b"\x81\x20\x02\x82\x41",
    "zywrle-1": tile_head(0, 7, 9, 1) + u8(0) + u8(0) + b"".join(cp(i * 0x030507) for i in range(63)),
    "zywrle-3": tile_head(0, 64, 64, 3) + u8(0) + u8(0) + b"".join(cp(i * 0x010203) for i in range(4096)),
    "zywrle-2-16bpp": tile_head(1, 12, 8, 2) + u8(0) + u8(0) + b"".join(px16(i * 0x0841 & 0xFFFF) for i in range(96)),
    "raw-8bpp": tile_head(2, 4, 4) + u8(0) + bytes(range(16)),
    "palette-16bpp": tile_head(1, 8, 2) + u8(2) + px16(0x1234) + px16(0xFFFF) + b"\xa5\x5a",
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

for sub, seeds in (("server-messages", server_messages), ("handshake", handshake), ("zrle-tile", zrle_tile)):
    d = os.path.join(here, "corpus", sub)
    os.makedirs(d, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(d, name + ".bin"), "wb") as f:
            f.write(data)
