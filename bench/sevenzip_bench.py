#!/usr/bin/env python3
"""Data for the 7z parts of bench/whole_run.sh.

  sevenzip_bench.py images DIR COUNT RANDOM-SHARE [CATALOGUE]
      COUNT images of 32 MiB in DIR (img01.z64 ...): 4 KiB blocks, each random bytes with the
      given probability, else one repeated byte, under a big-endian header word. With a
      catalogue row file, image N's last four bytes are chosen so that its CRC-32 is the
      checksum of row N: an image the catalogue knows.
  sevenzip_bench.py wrap-zstd FRAME NAME OUT IMAGE
      A 7z archive OUT of one member NAME whose packed stream is the zstd frame in FRAME (as
      `zstd` wrote it from IMAGE), with a plain header: method 04 F7 11 01, the member's size and
      CRC-32.
"""
import os
import random
import struct
import sys
import zlib

TABLE = []
for n in range(256):
    c = n
    for _ in range(8):
        c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
    TABLE.append(c)
TOP = {TABLE[i] >> 24: i for i in range(256)}


def forge(prefix_crc, target):
    """Four bytes that take a CRC-32 of prefix_crc to target."""
    r = prefix_crc ^ 0xFFFFFFFF
    x = target ^ 0xFFFFFFFF
    indices = []
    for _ in range(4):
        i = TOP[x >> 24]
        indices.append(i)
        x = ((x ^ TABLE[i]) << 8) & 0xFFFFFFFF
    out = bytearray()
    for i in reversed(indices):
        out.append((r ^ i) & 0xFF)
        r = (r >> 8) ^ TABLE[i]
    return bytes(out)


def images(folder, count, share, catalogue=None):
    crcs = []
    if catalogue:
        with open(catalogue) as rows:
            crcs = [int(line[:8], 16) for line in rows][:count]
    os.makedirs(folder, exist_ok=True)
    for n in range(count):
        rng = random.Random(n + 1)
        out = bytearray(b'\x80\x37\x12\x40')
        while len(out) < 32 << 20:
            if rng.random() < share:
                out += os.urandom(4096)
            else:
                out += bytes([rng.randrange(256)]) * 4096
        del out[32 << 20:]
        if crcs:
            out[-4:] = forge(zlib.crc32(out[:-4]), crcs[n])
        with open(os.path.join(folder, 'img%02d.z64' % (n + 1)), 'wb') as f:
            f.write(out)


def number(value):
    """A 7z NUMBER: leading one bits of the first byte count the bytes that follow."""
    extra = 0
    while extra < 8 and value >= 1 << (7 * (extra + 1)):
        extra += 1
    first = (0xFF00 >> extra) & 0xFF
    if extra < 8:
        first |= value >> (8 * extra)
    return bytes([first]) + value.to_bytes(8, 'little')[:extra]


def wrap_zstd(frame_path, name, out_path, size, crc):
    frame = open(frame_path, 'rb').read()
    h = bytearray(b'\x01\x04\x06') + number(0) + number(1) + b'\x09' + number(len(frame)) + b'\x00'
    h += b'\x07\x0b' + number(1) + b'\x00' + number(1) + b'\x04\x04\xf7\x11\x01'
    h += b'\x0c' + number(size) + b'\x00'
    h += b'\x08\x0a\x01' + struct.pack('<I', crc) + b'\x00\x00'
    names = b'\x00' + name.encode('utf-16-le') + b'\x00\x00'
    h += b'\x05' + number(1) + b'\x11' + number(len(names)) + names + b'\x00\x00'
    tail = struct.pack('<QQI', len(frame), len(h), zlib.crc32(h))
    with open(out_path, 'wb') as f:
        f.write(b'7z\xbc\xaf\x27\x1c\x00\x04' + struct.pack('<I', zlib.crc32(tail)) + tail)
        f.write(frame)
        f.write(h)


if __name__ == '__main__':
    if sys.argv[1] == 'images':
        images(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]),
               sys.argv[5] if len(sys.argv) > 5 else None)
    elif sys.argv[1] == 'wrap-zstd':
        data = open(sys.argv[5], 'rb').read()
        wrap_zstd(sys.argv[2], sys.argv[3], sys.argv[4], len(data), zlib.crc32(data))
    else:
        sys.exit(__doc__)
