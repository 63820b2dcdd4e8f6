"""A Gerber file rendered by gerbv and judged against the bitmap the way the
round trip judges pcb-rnd's rendering (tests/roundtrip/picture_check.cpp):
the bitmap's cells, scaled by the resolution, mirrored as the attribute says
and sheared by the skew, against every rendered pixel that lies clear of the
edges of shapes by the tolerance worked out for the resolution."""
import dataclasses
import math
import os
import subprocess
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
from picture_judge import CellCounts, is_copper_cell  # noqa: E402

NM_PER_MIL = 25400


@dataclasses.dataclass
class Window:
    """The part of the board rendered, in KiCad nanometres (Y down), and
    the PNG's pixels per inch. Pixel (i, j) covers X left + i * step to
    left + (i + 1) * step, Y top + j * step to top + (j + 1) * step."""
    left: int
    top: int
    columns: int
    rows: int
    dpi: int

    @property
    def step(self):
        return NM_PER_MIL * 1000 / self.dpi


def window_around(items, dpi, margin_mils=10):
    """A window of whole PNG pixels round the items (ends and widths)."""
    step = NM_PER_MIL * 1000 // dpi
    margin = margin_mils * NM_PER_MIL
    left = min(min(i.x1, i.x2) - i.width // 2 for i in items) - margin
    top = min(min(i.y1, i.y2) - i.width // 2 for i in items) - margin
    right = max(max(i.x1, i.x2) + i.width // 2 for i in items) + margin
    bottom = max(max(i.y1, i.y2) + i.width // 2 for i in items) + margin
    left, top = left // step * step, top // step * step
    return Window(left, top, -(-(right - left) // step), -(-(bottom - top) // step), dpi)


def render(gerber, png, window):
    """gerbv's PNG of the Gerber file, one colour per pixel (no antialiasing),
    read back as a list of rows of booleans (True where drawn)."""
    inch = NM_PER_MIL * 1000
    # A Gerber file has Y up: KiCad plots Y as -Y. gerbv refuses an origin
    # of more than 20 characters.
    origin = "%.6gx%.6g" % (window.left / inch, -(window.top + window.rows * window.step) / inch)
    size = "%.6gx%.6g" % (window.columns * window.step / inch, window.rows * window.step / inch)
    done = subprocess.run(["gerbv", "--export=png", "--dpi=%d" % window.dpi, "--origin=" + origin,
                           "--window_inch=" + size, "--border=0", "--background=#FFFFFF",
                           "--foreground=#000000FF", "--output=" + png, gerber],
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    if done.returncode != 0 or not os.path.exists(png):
        raise AssertionError("gerbv could not render %s: %s" % (gerber, done.stderr.decode()))
    image = Image.open(png).convert("L")
    if image.size != (window.columns, window.rows):
        raise AssertionError("gerbv rendered %s pixels, not %s" % (image.size, (window.columns, window.rows)))
    pixels = image.load()
    return [[pixels[i, j] < 128 for i in range(window.columns)] for j in range(window.rows)]


@dataclasses.dataclass
class Drawing:
    x_dpi: float
    y_dpi: float
    attribute: int  # 1 mirror top/bottom, 2 mirror left/right, 4 the 1 bits
    skew: float     # Y rises by skew x X


@dataclasses.dataclass
class Tolerance:
    """Mils around an edge within which a pixel is not compared."""
    edge_x: float
    edge_y: float
    seam_y: float  # around every boundary between two pixel rows, 0 for none


# As worked out in tests/roundtrip/roundtrip_test.cpp (kSchedules): per
# resolution the horizontal truncation, the widest track of a row, how far
# a row's tracks reach past its exact edges and the slit between two rows.
ROW_SCHEDULES = {
    "1000": (0.0, 1, 0.0, 0.0), "500": (0.0, 2, 0.0, 0.0), "300": (1.0, 3, 1.84, 0.84),
    "600": (1.0, 2, 1.34, 0.5), "250": (0.0, 4, 0.0, 0.0), "200": (0.0, 5, 0.0, 0.0),
}


def tolerance_for(x_dpi, y_dpi, skew, png_dpi):
    """The round trip's tolerance, with KiCad's rounding to whole
    micrometres (under 0.04 mil) on top of one PNG pixel."""
    truncation, _, _, _ = ROW_SCHEDULES[x_dpi]
    _, widest, stray, seam = ROW_SCHEDULES[y_dpi]
    pixel = 1000.0 / png_dpi + 0.04
    slant = 0.0 if skew == 0 else 1.0 + widest / 2 * (math.sqrt(1 + skew * skew) - 1)
    return Tolerance(edge_x=truncation + widest / 2 + pixel, edge_y=stray + pixel + slant,
                     seam_y=seam + pixel + slant if seam + slant > 0 else 0.0)


@dataclasses.dataclass
class Verdict:
    compared: int = 0
    copper: int = 0     # compared pixels expected to be copper
    mismatches: int = 0
    first: str = ""


def judge(rows, drawing, tolerance, to_file, window, drawn, extents):
    """Compares every pixel inside `extents` (left, top, right, bottom in
    KiCad nm: what the board's items cover) less two pixels. `to_file` turns
    KiCad nm into the PCB file's mils (x, y up)."""
    w, h = 1000.0 / drawing.x_dpi, 1000.0 / drawing.y_dpi
    counts = CellCounts(rows, drawing.attribute)
    cells = [(k, c) for k in range(len(rows)) for c in range(len(rows[0]))
             if is_copper_cell(rows, drawing.attribute, k, c)]
    k_low, k_high = min(k for k, _ in cells), max(k for k, _ in cells)
    c_low, c_high = min(c for _, c in cells), max(c for _, c in cells)
    inset = 2 * window.step
    verdict = Verdict()
    for j in range(window.rows):
        Y = window.top + (j + 0.5) * window.step
        if Y < extents[1] + inset or Y > extents[3] - inset:
            continue
        for i in range(window.columns):
            X = window.left + (i + 0.5) * window.step
            if X < extents[0] + inset or X > extents[2] - inset:
                continue
            x, y = to_file(X, Y)
            y -= x * drawing.skew
            if x < c_low * w or x > (c_high + 1) * w or y < k_low * h - h / 2 or y > k_high * h + h / 2:
                continue
            c0, c1 = math.floor((x - tolerance.edge_x) / w), math.floor((x + tolerance.edge_x) / w)
            k0 = math.floor((y - tolerance.edge_y) / h + 0.5)
            k1 = math.floor((y + tolerance.edge_y) / h + 0.5)
            found, total = counts.count(k0, k1, c0, c1), (k1 - k0 + 1) * (c1 - c0 + 1)
            if found not in (0, total):
                continue  # near an edge of a shape
            t = y / h - 0.5
            if tolerance.seam_y > 0 and abs(t - round(t)) * h < tolerance.seam_y:
                continue
            expected = found == total
            verdict.compared += 1
            verdict.copper += expected
            if drawn[j][i] != expected:
                verdict.mismatches += 1
                if not verdict.first:
                    verdict.first = "PNG pixel (%d, %d) = X %.2f, Y %.2f mils in the file: expected %s" % (
                        i, j, x, y + x * drawing.skew, "copper" if expected else "no copper")
    return verdict
