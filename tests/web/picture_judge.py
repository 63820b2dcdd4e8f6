"""Judges the page's picture of the tracks the way the round-trip tests judge
pcb-rnd's rendering (tests/roundtrip/picture_check.cpp): the bitmap's cells,
scaled by the resolution and mirrored as the attribute says, against the
canvas pixels; pixels near an edge of a shape are not compared."""
import math


def is_copper_cell(rows, attribute, k, c):
    """Whether the cell of converted row k (from Y 0 up), column c is copper."""
    height, width = len(rows), len(rows[0])
    picture_row = k if attribute & 1 else height - 1 - k
    picture_column = width - 1 - c if attribute & 2 else c
    return (rows[picture_row][picture_column] == "#") == bool(attribute & 4)


class CellCounts:
    """Copper cells over rectangles of the cell grid (prefix sums)."""

    def __init__(self, rows, attribute):
        self.rows, self.cols = len(rows), len(rows[0])
        self.sums = [[0] * (self.cols + 1) for _ in range(self.rows + 1)]
        for k in range(self.rows):
            for c in range(self.cols):
                self.sums[k + 1][c + 1] = (self.sums[k + 1][c] + self.sums[k][c + 1] -
                                           self.sums[k][c] + is_copper_cell(rows, attribute, k, c))

    def count(self, k0, k1, c0, c1):
        k0, c0 = max(k0, 0), max(c0, 0)
        k1, c1 = min(k1, self.rows - 1), min(c1, self.cols - 1)
        if k0 > k1 or c0 > c1:
            return 0
        s = self.sums
        return s[k1 + 1][c1 + 1] - s[k0][c1 + 1] - s[k1 + 1][c0] + s[k0][c0]


def judge(rows, attribute, x_dpi, y_dpi, view, copper_mask):
    """Compares every canvas pixel; `view` maps board mils to canvas pixels
    (x = originX + X * scale, y = originY - Y * scale), `copper_mask` is one
    character per canvas pixel, row by row, '1' for copper.

    Cell c spans X c*w to (c+1)*w; converted row k is centred on Y k*h.
    A pixel is compared only when every cell within the tolerance around it
    is alike: round track ends reach half a track width (h/2) past a run,
    positions are whole mils, and the canvas smooths a pixel's width."""
    w, h = 1000.0 / x_dpi, 1000.0 / y_dpi
    scale, ox, oy = view["scale"], view["originX"], view["originY"]
    width, height = view["width"], view["height"]
    pixel = 1.0 / scale
    edge_x = h / 2 + 1 + 1.5 * pixel
    edge_y = 1 + 1.5 * pixel
    counts = CellCounts(rows, attribute)
    compared = copper = mismatches = 0
    first = None
    for j in range(height):
        y = (oy - (j + 0.5)) / scale
        k0, k1 = math.floor((y - edge_y) / h + 0.5), math.floor((y + edge_y) / h + 0.5)
        for i in range(width):
            x = ((i + 0.5) - ox) / scale
            c0, c1 = math.floor((x - edge_x) / w), math.floor((x + edge_x) / w)
            cells = (k1 - k0 + 1) * (c1 - c0 + 1)
            found = counts.count(k0, k1, c0, c1)
            if found not in (0, cells):
                continue
            expected = found == cells
            compared += 1
            copper += expected
            drawn = copper_mask[j * width + i] == "1"
            if drawn != expected:
                mismatches += 1
                if first is None:
                    first = "canvas pixel (%d, %d) = X %.1f, Y %.1f mils: expected %s" % (
                        i, j, x, y, "copper" if expected else "no copper")
    return {"compared": compared, "copper": copper, "mismatches": mismatches, "first": first}
