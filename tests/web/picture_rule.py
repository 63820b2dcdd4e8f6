"""The page's picture rule written again in Python with Pillow, as the
reference the browser tests hold the page to, and the small pictures they
use, made here with Pillow (and 16-bit PNGs by hand, which Pillow does not
write)."""
import io
import random
import struct
import zlib

from PIL import Image


def rgba8(picture_bytes):
    """The pixels as 8-bit RGBA rows, as a browser decodes them: 16-bit
    samples by their high byte, palettes and their transparency resolved."""
    image = Image.open(io.BytesIO(picture_bytes))
    image.load()
    if image.mode in ("I;16", "I;16B", "I"):
        # 16-bit grey: Pillow keeps all 16 bits; the high byte is the 8-bit
        # value, as Pillow itself takes it for 16-bit colour.
        grey = [value >> 8 for value in image.getdata()]
        return image.size, [(g, g, g, 255) for g in grey]
    return image.size, list(image.convert("RGBA").getdata())


def on_white(c, a):
    return (c * a + 255 * (255 - a) + 127) // 255


def luma(pixel):
    r, g, b, a = pixel
    return (19595 * on_white(r, a) + 38470 * on_white(g, a) + 7471 * on_white(b, a) + 32768) >> 16


def drawn(pixel, threshold, light):
    level = luma(pixel)
    return level >= threshold if light else level < threshold


def bmp(width, height, is_drawn, dpi_x, dpi_y):
    """The 1-bit BMP: 40-byte header, rows bottom-up, palette 0 black and 1
    white, drawn pixels 0, pixels per metre round(dpi / 0.0254).
    `is_drawn(column, row)` with row 0 at the top."""
    row_bytes = (width + 31) // 32 * 4
    data = bytearray()
    for row in range(height - 1, -1, -1):
        line = bytearray(row_bytes)
        for column in range(width):
            if not is_drawn(column, row):
                line[column >> 3] |= 0x80 >> (column & 7)
        data += line
    per_metre = lambda dpi: int(dpi / 0.0254 + 0.5)  # noqa: E731
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, len(data), per_metre(dpi_x), per_metre(dpi_y), 2, 2)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    offset = 14 + len(info) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette + bytes(data)


def reference_bmp(picture_bytes, threshold, light, dpi_x, dpi_y=None):
    (width, height), pixels = rgba8(picture_bytes)
    return bmp(width, height, lambda c, r: drawn(pixels[r * width + c], threshold, light),
               dpi_x, dpi_x if dpi_y is None else dpi_y)


def bmp_pixels(data):
    """A 1-bit BMP as rows of '1' (drawn, stored 0) and '.', top row first."""
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    row_bytes = (width + 31) // 32 * 4
    rows = []
    for stored in range(abs(height)):
        start = offset + stored * row_bytes
        rows.append("".join("." if data[start + (c >> 3)] & (0x80 >> (c & 7)) else "1" for c in range(width)))
    return rows if height < 0 else rows[::-1]


def first_difference(page, reference):
    """Where two 1-bit BMPs differ, in words, or None."""
    if page == reference:
        return None
    if page[:62] != reference[:62]:
        return "headers differ: %r vs %r" % (page[:62], reference[:62])
    for r, (a, b) in enumerate(zip(bmp_pixels(page), bmp_pixels(reference))):
        for c, (p, q) in enumerate(zip(a, b)):
            if p != q:
                return "first pixel that differs: column %d, row %d (page %s, reference %s)" % (c, r, p, q)
    return "pixels equal, padding differs"


# ---------------------------------------------------------------------------
# The pictures.

def saved(image, kind, **options):
    out = io.BytesIO()
    image.save(out, kind, **options)
    return out.getvalue()


def png16(width, height, colour_type, samples):
    """A PNG of 16 bits per sample (colour type 0 grey, 2 RGB, 6 RGBA) of
    rows of sample tuples."""
    raw = b"".join(b"\0" + b"".join(struct.pack(">%dH" % len(p), *p) for p in row) for row in samples)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", width, height, 16, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def rle8_bmp(rows, palette):
    """A BMP of 8 bits per pixel, run-length encoded (compression 1), of
    rows of palette indices, top row first; Pillow does not write these."""
    width, height = len(rows[0]), len(rows)
    data = bytearray()
    for row in reversed(rows):
        x = 0
        while x < width:
            n = 1
            while x + n < width and n < 255 and row[x + n] == row[x]:
                n += 1
            data += bytes([n, row[x]])
            x += n
        data += b"\0\0"  # end of the row
    data += b"\0\1"  # end of the bitmap
    colours = b"".join(bytes([b, g, r, 0]) for r, g, b in palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(data), 2835, 2835, len(palette), 0)
    offset = 14 + len(info) + len(colours)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + colours + bytes(data)


def with_gamma(png, gamma):
    """The PNG with a gAMA chunk after its header: a browser that converted
    colour spaces would change every grey level."""
    chunk = b"gAMA" + struct.pack(">I", int(gamma * 100000))
    end_of_header = 8 + 8 + 13 + 4
    return png[:end_of_header] + struct.pack(">I", 4) + chunk + struct.pack(">I", zlib.crc32(chunk)) + png[end_of_header:]


def pictures():
    """name -> (bytes, MIME type): grey levels, palettes with and without
    transparency, full and zero alpha, 16 bits per sample, other formats."""
    rng = random.Random(16)
    w, h = 40, 24
    every_level = Image.new("L", (w, h))
    every_level.putdata([(i * 7) % 256 for i in range(w * h)])
    rgb = Image.new("RGB", (w, h))
    rgb.putdata([tuple(rng.randrange(256) for _ in range(3)) for _ in range(w * h)])
    palette = Image.new("P", (w, h))
    palette.putpalette([rng.randrange(256) for _ in range(3 * 16)])
    palette.putdata([rng.randrange(16) for _ in range(w * h)])
    # Colours under zero alpha are random: they must come out white.
    binary_alpha = Image.new("RGBA", (w, h))
    binary_alpha.putdata([tuple(rng.randrange(256) for _ in range(3)) + (rng.choice((0, 255)),) for _ in range(w * h)])
    grey_alpha = Image.new("LA", (w, h))
    grey_alpha.putdata([(rng.randrange(256), rng.choice((0, 255))) for _ in range(w * h)])
    one_bit = Image.new("1", (w, h))
    one_bit.putdata([rng.randrange(2) * 255 for _ in range(w * h)])
    # Samples of 16 bits: both bytes random, so a rounding reduction would
    # differ from the high byte in about half of them.
    grey16 = [[(rng.randrange(65536),) for _ in range(w)] for _ in range(h)]
    rgba16 = [[(rng.randrange(65536), rng.randrange(65536), rng.randrange(65536), rng.choice((0, 65535)))
               for _ in range(w)] for _ in range(h)]
    transparent_palette = palette.copy()
    transparent_palette.info["transparency"] = bytes([0, 255] * 8)  # even entries clear, odd opaque
    out = {
        "grey levels PNG": (saved(every_level, "PNG"), "image/png"),
        "colour PNG": (saved(rgb, "PNG"), "image/png"),
        "grey levels PNG with a gamma of 1": (with_gamma(saved(every_level, "PNG"), 1.0), "image/png"),
        "palette PNG": (saved(palette, "PNG"), "image/png"),
        "palette PNG with clear entries": (saved(transparent_palette, "PNG", transparency=bytes([0, 255] * 8)), "image/png"),
        "full and zero alpha PNG": (saved(binary_alpha, "PNG"), "image/png"),
        "grey and alpha PNG": (saved(grey_alpha, "PNG"), "image/png"),
        "1-bit PNG": (saved(one_bit, "PNG"), "image/png"),
        "16-bit grey PNG": (png16(w, h, 0, grey16), "image/png"),
        "16-bit RGBA PNG": (png16(w, h, 6, rgba16), "image/png"),
        "GIF": (saved(palette, "GIF"), "image/gif"),
        "24-bit BMP": (saved(rgb, "BMP"), "image/bmp"),
        "8-bit BMP": (saved(every_level, "BMP"), "image/bmp"),
        "run-length encoded BMP": (rle8_bmp([[rng.choice((0, 0, 1, 2, 3)) for _ in range(w)] for _ in range(h)],
                                            [(0, 0, 0), (255, 255, 255), (100, 150, 200), (250, 10, 10)]), "image/bmp"),
        # Chromium and Pillow decode JPEG with the same library and the
        # same defaults, to the same pixels.
        "colour JPEG": (saved(rgb, "JPEG", quality=75), "image/jpeg"),
        "grey JPEG": (saved(every_level, "JPEG", quality=90), "image/jpeg"),
    }
    try:
        out["lossless WebP"] = (saved(rgb, "WEBP", lossless=True), "image/webp")
    except (OSError, KeyError, ValueError):
        pass  # a Pillow without WebP
    return out


def semi_transparent_png():
    rng = random.Random(17)
    image = Image.new("RGBA", (40, 24))
    image.putdata([tuple(rng.randrange(256) for _ in range(4)) for _ in range(40 * 24)])
    return saved(image, "PNG")


def logo_png():
    """A logo as a designer has one: dark shapes on a transparent ground,
    300 x 120 pixels, with a ring, bars and lines down to one pixel."""
    from PIL import ImageDraw
    image = Image.new("RGBA", (300, 120), (255, 255, 255, 0))
    draw = ImageDraw.Draw(image)
    ink = (20, 40, 90, 255)
    draw.ellipse((8, 8, 112, 112), outline=ink, width=14)
    draw.rectangle((46, 46, 74, 74), fill=(200, 30, 30, 255))
    for i, width in enumerate((1, 2, 3, 6, 12)):
        x = 130 + i * 32
        draw.rectangle((x, 10, x + width - 1, 110), fill=ink)
    draw.rectangle((130, 100, 290, 110), fill=ink)
    draw.line((130, 20, 290, 60), fill=(90, 90, 90, 255), width=1)
    return saved(image, "PNG")


def plain_png(colour=(255, 255, 255, 255), size=(40, 30)):
    return saved(Image.new("RGBA", size, colour), "PNG")
