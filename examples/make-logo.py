#!/usr/bin/env python3
"""Draws examples/quillet-logo.bmp: the word QUILLET in a 5x7 pixel font,
each font pixel 4 x 4 bitmap pixels, inside a frame. Bit 1 is drawn black
(palette entry 1), so attribute 4 makes the black pixels copper."""
import struct
import sys

FONT = {
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
}
WORD, CELL, MARGIN, FRAME = "QUILLET", 4, 8, 2

def picture():
    width = MARGIN * 2 + len(WORD) * 6 * CELL - CELL
    height = MARGIN * 2 + 7 * CELL
    rows = [[0] * width for _ in range(height)]
    for y in range(height):
        for x in range(width):
            if x < FRAME or y < FRAME or x >= width - FRAME or y >= height - FRAME:
                rows[y][x] = 1
    for n, letter in enumerate(WORD):
        for fy, line in enumerate(FONT[letter]):
            for fx, bit in enumerate(line):
                if bit == "1":
                    for dy in range(CELL):
                        for dx in range(CELL):
                            rows[MARGIN + fy * CELL + dy][MARGIN + (n * 6 + fx) * CELL + dx] = 1
    return rows

def bmp(rows):
    width, height = len(rows[0]), len(rows)
    stride = ((width + 7) // 8 + 3) // 4 * 4
    pixels = b""
    for row in reversed(rows):  # bottom row first
        packed = bytearray(stride)
        for x, bit in enumerate(row):
            if bit:
                packed[x // 8] |= 0x80 >> (x % 8)
        pixels += bytes(packed)
    palette = bytes([255, 255, 255, 0, 0, 0, 0, 0])  # 0 white, 1 black
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, len(pixels), 3937, 3937, 2, 0)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + palette + pixels

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "examples/quillet-logo.bmp"
    with open(out, "wb") as f:
        f.write(bmp(picture()))
