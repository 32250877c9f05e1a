#!/usr/bin/env python3
"""Draws the sample pictures of the flag window (PNG, no libraries beyond Python's own)."""
import struct
import zlib


def png(path, width, height, pixel):
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def background(x, y):
    return (20 + y * 40 // 260, 40 + y * 60 // 260, 90 + x * 60 // 420)


def banner(x, y):
    # a row of level bars, like a sound meter
    bar = x // 12
    height = 10 + (bar * 7919) % 41
    return (240, 180, 40) if x % 12 < 8 and 60 - y <= height else (30, 50, 110)


def german(x, y):
    return [(0, 0, 0), (221, 0, 0), (255, 206, 0)][min(y * 3 // 64, 2)]


def french(x, y):
    return [(0, 85, 164), (255, 255, 255), (239, 65, 53)][min(x * 3 // 96, 2)]


def english(x, y):
    if abs(x - 48) < 7 or abs(y - 32) < 7:
        return (200, 16, 46)
    if abs(x - 48) < 12 or abs(y - 32) < 12:
        return (255, 255, 255)
    return (1, 33, 105)


png("background.png", 420, 260, background)
png("banner.png", 380, 60, banner)
png("flag_de.png", 96, 64, german)
png("flag_en.png", 96, 64, english)
png("flag_fr.png", 96, 64, french)
