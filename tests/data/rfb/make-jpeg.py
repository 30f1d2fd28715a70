#!/usr/bin/env python3
# Writes the JPEG fixtures in jpeg/: small pictures that libjpeg-turbo's cjpeg
# encodes in the forms a Tight server never sends (progressive, arithmetic
# codes, one scan per component), a large one of several scans with no coded
# data, and a baseline picture with a restart marker out of order (libjpeg
# warns in the middle of the decode).
#
#   make-jpeg.py
#   make-jpeg.py --hostile OUT [--size 8192x8192] [--scans 500 | --baseline]
#
# The second form writes a picture for `rfbbench --jpeg`: progressive with N
# scans and no coded data (one DC scan, then AC scans over the components in
# turn), tiny on the wire, yet a decoder that accepts it keeps the whole
# image's coefficients and walks every block once per scan; with --baseline
# the same size in the one interleaved scan a Tight server sends.
import argparse
import os
import struct
import subprocess
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "jpeg")


def segment(marker, body):
    return struct.pack(">BBH", 0xFF, marker, len(body) + 2) + body


def no_data_jpeg(w, h, sof, scans):
    """SOI, tables, SOFn, the given scans (component list, Ss, Se) with no coded data, EOI."""
    out = b"\xFF\xD8"
    out += segment(0xDB, b"\x00" + bytes([1] * 64))
    out += segment(sof, struct.pack(">BHHB", 8, h, w, 3) + b"".join(bytes([c, 0x11, 0]) for c in (1, 2, 3)))
    # One code each: DC difference 0, and end of block.
    out += segment(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00" + b"\x10" + bytes([1] + [0] * 15) + b"\x00")
    for components, ss, se in scans:
        out += segment(0xDA, bytes([len(components)]) + b"".join(bytes([c, 0]) for c in components) + bytes([ss, se, 0]))
    return out + b"\xFF\xD9"


def cjpeg(w, h, args, scans=None):
    ppm = b"P6 %d %d 255\n" % (w, h)
    for y in range(h):
        for x in range(w):
            ppm += bytes([(x * 11 + y * 45) & 255, (x * 23 + y * 5) & 255, (x * 19 + y * 7 + 48) & 255])
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.ppm")
        with open(src, "wb") as f:
            f.write(ppm)
        if scans:
            args = args + ["-scans", os.path.join(tmp, "scans.txt")]
            with open(args[-1], "w") as f:
                f.write(scans)
        return subprocess.run(["cjpeg", "-quality", "90"] + args + [src], check=True, capture_output=True).stdout


def fixtures():
    os.makedirs(out_dir, exist_ok=True)
    files = {
        "progressive.jpg": cjpeg(16, 8, ["-progressive"]),
        "arithmetic.jpg": cjpeg(16, 8, ["-arithmetic"]),
        "scans.jpg": cjpeg(16, 8, [], scans="0;\n1;\n2;\n"),
        "scans-4096.jpg": no_data_jpeg(4096, 4096, 0xC0, [([1], 0, 63), ([2], 0, 63), ([3], 0, 63)]),
    }
    # 16 x 64 in 4:4:4, a restart marker after every row of blocks; the one
    # before block row 4 says RST7 instead of RST3.
    restart = bytearray(cjpeg(16, 64, ["-sample", "1x1,1x1,1x1", "-restart", "1"]))
    at = restart.index(b"\xFF\xD3", restart.index(b"\xFF\xDA"))
    restart[at + 1] = 0xD7
    files["restart-out-of-order.jpg"] = bytes(restart)
    for name, data in files.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--hostile")
    p.add_argument("--size", default="8192x8192")
    p.add_argument("--scans", type=int, default=500)
    p.add_argument("--baseline", action="store_true")
    a = p.parse_args()
    if not a.hostile:
        fixtures()
        return
    w, h = (int(v) for v in a.size.split("x"))
    if a.baseline:
        data = no_data_jpeg(w, h, 0xC0, [([1, 2, 3], 0, 63)])
    else:
        data = no_data_jpeg(w, h, 0xC2, [([1, 2, 3], 0, 0)] + [([1 + i % 3], 1, 63) for i in range(a.scans - 1)])
    with open(a.hostile, "wb") as f:
        f.write(data)


main()
