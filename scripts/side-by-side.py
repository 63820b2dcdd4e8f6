#!/usr/bin/env python3
"""Puts a 1-bit BMP, drawn in its own palette colours at a given scale, next
to a PNG (pcb-rnd's rendering of the converted file), and writes the pair as
one PNG. Standard library only.

    side-by-side.py picture.bmp pixels-per-bitmap-pixel-x pixels-per-bitmap-pixel-y rendering.png out.png
"""
import struct
import sys
import zlib

GAP, BORDER = 24, 12
BACKGROUND = (255, 255, 255)


def read_bmp(path):
    data = open(path, "rb").read()
    off, info = struct.unpack_from("<I", data, 10)[0], struct.unpack_from("<I", data, 14)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    palette = [tuple(data[14 + info + 4 * i + k] for k in (2, 1, 0)) for i in range(2)]
    stride = ((width + 7) // 8 + 3) // 4 * 4
    rows = []
    for stored in range(abs(height)):
        row = data[off + stride * stored: off + stride * (stored + 1)]
        rows.append([palette[(row[x // 8] >> (7 - x % 8)) & 1] for x in range(width)])
    if height > 0:  # bottom-up: the first stored row is the bottom one
        rows.reverse()
    return rows


def read_png(path):
    data = open(path, "rb").read()
    at, idat, palette = 8, b"", []
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        chunk = data[at + 8: at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack_from(">IIBB", chunk)
        elif kind == b"PLTE":
            palette = [tuple(chunk[i:i + 3]) for i in range(0, len(chunk), 3)]
        elif kind == b"IDAT":
            idat += chunk
        at += 12 + length
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bits = depth * channels
    stride, bpp = (width * bits + 7) // 8, max(1, bits // 8)
    raw, prev, rows = zlib.decompress(idat), bytearray(stride), []
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if kind == 1: line[i] = (line[i] + a) & 255
            elif kind == 2: line[i] = (line[i] + b) & 255
            elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        if colour == 3:
            rows.append([palette[(line[x * depth // 8] >> (8 - depth - x * depth % 8)) & ((1 << depth) - 1)]
                         for x in range(width)])
        elif colour in (2, 6):
            rows.append([tuple(line[x * channels: x * channels + 3]) for x in range(width)])
        else:
            rows.append([(line[x * channels],) * 3 for x in range(width)])
    return rows


def write_png(path, rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    open(path, "wb").write(png)


def main():
    bmp_path, sx, sy, rendering_path, out_path = sys.argv[1:6]
    bitmap, rendering = read_bmp(bmp_path), read_png(rendering_path)
    sx, sy = float(sx), float(sy)
    scaled = [[row[int(x / sx)] for x in range(int(len(row) * sx))]
              for row in (bitmap[int(y / sy)] for y in range(int(len(bitmap) * sy)))]
    height = max(len(scaled), len(rendering)) + 2 * BORDER
    width = len(scaled[0]) + GAP + len(rendering[0]) + 2 * BORDER
    canvas = [[BACKGROUND] * width for _ in range(height)]
    for image, left in ((scaled, BORDER), (rendering, BORDER + len(scaled[0]) + GAP)):
        top = (height - len(image)) // 2
        for y, row in enumerate(image):
            canvas[top + y][left:left + len(row)] = row
    write_png(out_path, canvas)


if __name__ == "__main__":
    main()
