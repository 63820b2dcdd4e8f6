#!/usr/bin/python3
"""Remakes the README's pictures of the halftone: a grey ramp and a
photo-like picture (made here: a lit ball, a graded sky, a dark block and a
striped ground), each as it is, thresholded and screened by quillet-picture,
side by side.

    /usr/bin/python3 scripts/halftone-pictures.py build/cli/quillet-picture docs
"""
import math
import os
import random
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw


def ramp(width, height):
    image = Image.new("L", (width, height))
    image.putdata([255 - 255 * x // (width - 1) for y in range(height) for x in range(width)])
    return image


def photo_like(width, height):
    rng = random.Random(7)
    image = Image.new("L", (width, height))
    cx, cy, r = 0.36 * width, 0.55 * height, 0.3 * min(width, height)
    pixels = []
    for y in range(height):
        for x in range(width):
            u, v = x / width, y / height
            grey = 235 - 110 * v
            if 0.68 < u < 0.9 and 0.2 < v < 0.75:
                grey = 40
            if v > 0.8:
                grey += 14 * math.sin(u * 90)
            dx, dy = (x - cx) / r, (y - cy) / r
            if dx * dx + dy * dy < 1:
                dz = math.sqrt(1 - dx * dx - dy * dy)
                grey = 15 + 235 * max(0.0, -0.5 * dx - 0.6 * dy + 0.62 * dz)
            pixels.append(max(0, min(255, round(grey + rng.gauss(0, 4)))))
    image.putdata(pixels)
    return image


def main():
    program, out = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as scratch:
        for name, picture, options in (("ramp", ramp(600, 120), []), ("photo", photo_like(900, 600), [])):
            source = os.path.join(scratch, name + ".png")
            picture.save(source)
            panels = [picture.convert("L")]
            for extra in (["--threshold", "128"], ["--halftone", "--minimum", "0.15"]):
                bmp = os.path.join(scratch, name + "-" + extra[0][2:] + ".bmp")
                # 600 pixels at 600 dpi: a picture an inch wide, 0.15 mm about 3.5 pixels.
                subprocess.run([program, "--dpi", "600"] + extra + options + [source, bmp], check=True)
                panels.append(Image.open(bmp).convert("L"))
            gap = 12
            sheet = Image.new("L", (sum(p.width for p in panels) + gap * (len(panels) - 1), panels[0].height), 255)
            x = 0
            for panel in panels:
                sheet.paste(panel, (x, 0))
                x += panel.width + gap
            ImageDraw.Draw(sheet)
            sheet.save(os.path.join(out, "halftone-" + name + ".png"), optimize=True)


if __name__ == "__main__":
    main()
