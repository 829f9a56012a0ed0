#!/usr/bin/env python3
"""Writes the small deterministic input files of the generated RAR test archives into the
folder given as the only argument, each with the time 2024-01-02 03:04:06 UTC (see MANIFEST.md
for the archive commands)."""
import math
import os
import sys


def lcg(seed):
    state = seed
    while True:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield state >> 16


def letters(n, seed, alphabet=b"ACGTNRYK"):
    g = lcg(seed)
    return bytes(alphabet[next(g) % len(alphabet)] for _ in range(n))


def text(n, seed):
    g = lcg(seed)
    words = [b"cartridge", b"image", b"header", b"checksum", b"nintendo", b"window",
             b"table", b"match", b"literal", b"distance", b"length", b"audio"]
    out = bytearray()
    line = 0
    while len(out) < n:
        out += b"%05d " % line + b" ".join(words[next(g) % len(words)] for _ in range(6)) + b"\n"
        line += 1
    return bytes(out[:n])


def wave(n, channels, seed):
    g = lcg(seed)
    out = bytearray()
    for i in range(n // channels):
        for c in range(channels):
            v = 100 * math.sin(i * (0.05 + 0.03 * c)) + 20 * math.sin(i * 0.31 + c)
            v += (next(g) % 7) - 3
            out.append(int(v + 128) & 0xFF)
    return bytes(out)


def wrap():
    # A 16 KiB block of low-entropy letters, then copies of it (each with a few bytes changed)
    # 300 KiB apart, with zeros between: 1.5 MiB that compresses to a few KiB and makes the
    # window wrap, with matches reaching back more than 0x40000 bytes.
    block = bytearray(letters(16384, 7))
    out = bytearray()
    copy = 0
    while len(out) < 1536 * 1024:
        out += block
        out += bytes(300 * 1024)
        copy += 1
        block[(copy * 997) % len(block)] ^= 0x20
    return bytes(out[:1536 * 1024])


def image(n, body):
    # A big-endian cartridge header word, then the body, n bytes in all.
    return (b"\x80\x37\x12\x40" + body)[:n]


def main():
    folder = sys.argv[1]
    files = {
        "wrap.bin": wrap(),
        "audio4.bin": wave(32768, 4, 11),
        "mixed.bin": text(8192, 3) + wave(8192, 2, 5) + text(8192, 4) + wave(8192, 4, 6),
        "solid1.txt": text(12000, 21),
        "solid2.bin": wave(9000, 1, 22),
        "solid3.txt": text(7000, 23) + letters(3000, 24),
        "stored.txt": text(3000, 31),
        "img1.z64": image(65536, text(65536, 51)),
        "notes.txt": text(5000, 52),
        "img2.z64": image(65536, letters(4096, 53) * 16),
        # Kept in a folder of its own so that the two names, stored without their folder, can
        # differ in case only on any file system.
        "clash/IMG2.Z64": image(65536, text(8192, 54) + wave(8192, 2, 55) + bytes(49152)),
        # img1.z64 with a line changed: in a solid archive, mostly matches into img1.z64.
        "img3.z64": image(65536, text(30000, 51) + text(100, 56) + text(65536, 51)[30100:]),
    }
    for name, data in files.items():
        os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        # A fixed time, which the writer stores as local time: run it with TZ=UTC.
        os.utime(os.path.join(folder, name), (1704164646, 1704164646))


if __name__ == "__main__":
    main()
