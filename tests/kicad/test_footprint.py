"""quillet-footprint's footprints judged by KiCad 9 itself: loaded with its
pcbnew module, every pixel centre tested against KiCad's shapes, the areas
and the pieces counted, the mask against the copper; placed on a board,
plotted to Gerber by kicad-cli and rendered by gerbv; and the board checked
by kicad-cli's design rules check.

  /usr/bin/python3 tests/kicad/test_footprint.py --footprint build/cli/quillet-footprint \
      --quillet build/cli/quillet --files build/tests/kicad/kicad_test_files \
      --out build/tests/kicad/footprint-out

The expected pixels come from the pictures' rows, turned as the attribute
says, and for the real icon (examples/quillet-logo.bmp) from quillet's own
tracks at one mil per pixel.
"""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import pcbnew  # noqa: E402
from gerber_picture import Window, render  # noqa: E402
from kicad_board import add_outline  # noqa: E402
from program_run import run_piped, shell_status  # noqa: E402

OPTIONS = None
NM_PER_INCH = 25400000
ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "quillet-logo.bmp")
# Autotrax layer, KiCad layer, the mask opened over it (None: no --mask).
LAYERS = [(1, "F.Cu", "F.Mask"), (6, "B.Cu", "B.Mask"), (7, "F.SilkS", None)]


def boundary_nm(index, dpi):
    """Pixel boundary `index` at the nanometre nearest to its place (half up)."""
    return (2 * index * NM_PER_INCH + dpi) // (2 * dpi)


def turned(rows, attribute):
    """The drawn pixels, top row first, as the attribute draws the picture
    whose rows are given top row first with '#' for a 1 bit."""
    height, width = len(rows), len(rows[0])
    drawn = []
    for y in range(height):
        from_y = height - 1 - y if attribute & 1 else y
        line = []
        for x in range(width):
            from_x = width - 1 - x if attribute & 2 else x
            one = rows[from_y][from_x] == "#"
            line.append(one if attribute & 4 else not one)
        drawn.append(line)
    return drawn


def regions(drawn):
    """The number of 8-connected regions of drawn pixels."""
    height, width = len(drawn), len(drawn[0])
    seen = [[False] * width for _ in range(height)]
    count = 0
    for y in range(height):
        for x in range(width):
            if not drawn[y][x] or seen[y][x]:
                continue
            count += 1
            seen[y][x] = True
            todo = [(x, y)]
            while todo:
                px, py = todo.pop()
                for nx in (px - 1, px, px + 1):
                    for ny in (py - 1, py, py + 1):
                        if 0 <= nx < width and 0 <= ny < height and drawn[ny][nx] and not seen[ny][nx]:
                            seen[ny][nx] = True
                            todo.append((nx, ny))
    return count


def tracked_pixels(folder, bitmap, attribute):
    """A bitmap's drawn pixels as quillet's tracks lie at 1000 dpi: one mil
    per pixel, row y of the file (Y up) at grid row height - 1 - y."""
    with open(bitmap, "rb") as f:
        header = f.read(26)
    width, height = struct.unpack_from("<ii", header, 18)
    height = abs(height)
    pcb = os.path.join(folder, "%s-a%d.pcb" % (os.path.basename(bitmap), attribute))
    done = run_piped([OPTIONS.quillet, bitmap, pcb, "1000", "1000", str(attribute), "1"])
    if shell_status(done) != 0:
        raise AssertionError("quillet failed on %s: %s" % (bitmap, done.out.decode()))
    records = run_piped([OPTIONS.files, "records", pcb])
    drawn = [[False] * width for _ in range(height)]
    for line in records.out.decode().splitlines():
        x1, y1, x2, _, _, _ = (int(n) for n in line.split())
        for x in range(x1, x2):
            drawn[height - 1 - y1][x] = True
    return drawn


class Case:
    """One footprint: the picture, its arguments and the pixels it draws."""

    def __init__(self, name, bitmap, attribute, layer, dpi, drawn):
        self.name, self.bitmap, self.attribute, self.layer, self.dpi = name, bitmap, attribute, layer, dpi
        self.drawn = drawn


def all_cases(folder):
    """Every picture in all four mirrorings and both polarities, each on the
    main layers in turn; the dpi differ across and down for some."""
    pictures = []
    for name in sorted(n[:-5] for n in os.listdir(OPTIONS.bitmaps) if n.endswith(".rows")):
        with open(os.path.join(OPTIONS.bitmaps, name + ".rows")) as f:
            rows = f.read().split()
        pictures.append((name, os.path.join(OPTIONS.bitmaps, name + ".bmp"), rows))
    cases = []
    for k, (name, bitmap, rows) in enumerate(pictures):
        for attribute in range(8):
            layer = LAYERS[(k + attribute) % len(LAYERS)]
            dpi = (100, 100) if (k + attribute) % 3 else (200, 100)
            cases.append(Case("%s-a%d-l%d" % (name, attribute, layer[0]), bitmap, attribute, layer, dpi,
                              turned(rows, attribute)))
    for attribute in (0, 4, 3):
        layer = LAYERS[attribute % len(LAYERS)]
        cases.append(Case("icon-a%d-l%d" % (attribute, layer[0]), ICON, attribute, layer, (250, 250),
                          tracked_pixels(folder, ICON, attribute)))
    return cases


def make_footprint(library, case):
    number, _, mask = case.layer
    arguments = [case.bitmap, os.path.join(library, case.name + ".kicad_mod"), str(case.dpi[0]),
                 str(case.dpi[1]), str(case.attribute), str(number)]
    done = run_piped([OPTIONS.footprint] + (["--mask"] if mask else []) + arguments)
    if shell_status(done) != 0:
        raise AssertionError("quillet-footprint %s: %s" % (" ".join(arguments), done.err.decode()))
    return pcbnew.FootprintLoad(library, case.name)


# KiCad 9 shows some layers by longer names (F.Silkscreen): layers are
# compared by number.
LAYER_IDS = {"F.Cu": pcbnew.F_Cu, "B.Cu": pcbnew.B_Cu, "F.SilkS": pcbnew.F_SilkS, "F.Mask": pcbnew.F_Mask,
             "B.Mask": pcbnew.B_Mask}


def shapes_on(footprint, layer):
    return [g for g in footprint.GraphicalItems() if g.GetLayer() == LAYER_IDS[layer]]


def outline_points(shape):
    outline = shape.GetPolyShape().Outline(0)
    return [(outline.CPoint(i).x, outline.CPoint(i).y) for i in range(outline.PointCount())]


def pixel_box(case, x, y):
    """Pixel (x, y) in nanometres from the drawing's top left corner."""
    return (boundary_nm(x, case.dpi[0]), boundary_nm(y, case.dpi[1]),
            boundary_nm(x + 1, case.dpi[0]), boundary_nm(y + 1, case.dpi[1]))


def drawn_box(case):
    """The drawn pixels' bounding box, in nm from the drawing's corner."""
    cells = [(x, y) for y, line in enumerate(case.drawn) for x, d in enumerate(line) if d]
    return (boundary_nm(min(x for x, _ in cells), case.dpi[0]), boundary_nm(min(y for _, y in cells), case.dpi[1]),
            boundary_nm(max(x for x, _ in cells) + 1, case.dpi[0]),
            boundary_nm(max(y for _, y in cells) + 1, case.dpi[1]))


class Footprints(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = os.path.join(OPTIONS.out, "footprints")
        cls.library = os.path.join(cls.folder, "art.pretty")
        os.makedirs(cls.library)
        cls.cases = all_cases(cls.folder)
        cls.footprints = {case.name: make_footprint(cls.library, case) for case in cls.cases}

    def test_shapes_are_the_pixels(self):
        """Every pixel centre inside KiCad's shapes exactly when the pixel
        is drawn; the area that of the drawn pixels; one polygon per
        8-connected region; the origin at the centre; the mask the copper."""
        for case in self.cases:
            with self.subTest(case=case.name):
                footprint = self.footprints[case.name]
                _, layer, mask = case.layer
                shapes = shapes_on(footprint, layer)
                self.assertTrue(all(s.GetShape() == pcbnew.SHAPE_T_POLY and s.IsFilled() for s in shapes))
                anything = any(any(line) for line in case.drawn)
                expected_layers = [layer] + ([mask] if mask else []) if anything else []
                self.assertEqual(sorted({g.GetLayer() for g in footprint.GraphicalItems()}),
                                 sorted(LAYER_IDS[name] for name in expected_layers))
                self.assertEqual(len(shapes), regions(case.drawn))
                if not anything:
                    continue
                self.assertTrue(all(s.GetPolyShape().OutlineCount() == 1 and s.GetPolyShape().HoleCount(0) == 0
                                    for s in shapes))
                left, top, right, bottom = drawn_box(case)
                # The origin is the drawn part's centre, on the 1 nm grid.
                box = [s.GetBoundingBox() for s in shapes]
                self.assertEqual(min(b.GetLeft() for b in box), left - (left + right) // 2)
                self.assertEqual(max(b.GetBottom() for b in box), bottom - (top + bottom) // 2)
                dx, dy = (left + right) // 2, (top + bottom) // 2
                area = 0
                for y, line in enumerate(case.drawn):
                    for x, drawn in enumerate(line):
                        x0, y0, x1, y1 = pixel_box(case, x, y)
                        centre = pcbnew.VECTOR2I((x0 + x1) // 2 - dx, (y0 + y1) // 2 - dy)
                        inside = any(s.GetPolyShape().Contains(centre) for s in shapes)
                        self.assertEqual(inside, drawn, "pixel %d,%d" % (x, y))
                        area += (x1 - x0) * (y1 - y0) if drawn else 0
                self.assertEqual(round(sum(s.GetPolyShape().Area() for s in shapes)), area)
                if mask:
                    self.assertEqual([outline_points(s) for s in shapes_on(footprint, mask)],
                                     [outline_points(s) for s in shapes])

    def test_the_same_arguments_give_the_same_bytes(self):
        case = self.cases[0]
        first = os.path.join(self.library, case.name + ".kicad_mod")
        with open(first, "rb") as f:
            before = f.read()
        make_footprint(self.library, case)
        with open(first, "rb") as f:
            self.assertEqual(f.read(), before)


def drc_violations(board_path, folder):
    report = os.path.join(folder, os.path.basename(board_path) + ".drc.json")
    done = subprocess.run(["kicad-cli", "pcb", "drc", "--format", "json", "--severity-all", "--output", report,
                           board_path], capture_output=True, timeout=300)
    if done.returncode != 0:
        raise AssertionError("kicad-cli pcb drc failed: %s" % done.stderr.decode())
    with open(report) as f:
        result = json.load(f)
    return result["violations"] + result["unconnected_items"]


def png_logo_bitmap(folder):
    """A designer's PNG logo (dark shapes on a transparent ground, the page
    tests' own) made a 1-bit BMP by quillet-picture, as the page makes it."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
    from picture_rule import logo_png
    png = os.path.join(folder, "logo.png")
    with open(png, "wb") as f:
        f.write(logo_png())
    bitmap = os.path.join(folder, "logo.bmp")
    done = run_piped([OPTIONS.picture, "--dpi", "300", png, bitmap])
    if shell_status(done) != 0:
        raise AssertionError("quillet-picture failed: %s" % done.err.decode())
    return bitmap


class OnABoard(unittest.TestCase):
    """Copper art with the mask opened, at the front and flipped to the
    back, on a two-layer board inside its outline; among them a PNG logo
    made a bitmap by quillet-picture, flipped to the back."""

    @classmethod
    def setUpClass(cls):
        cls.folder = os.path.join(OPTIONS.out, "board")
        library = os.path.join(cls.folder, "art.pretty")
        os.makedirs(library)
        names = ("letter-f", "ring", "two-holes", "corners", "pinched-hole", "island-in-hole", "noise-dense")
        cls.placed = []  # (case, position in nm, flipped)
        board = pcbnew.BOARD()
        board.SetCopperLayerCount(2)
        for k, name in enumerate(names):
            with open(os.path.join(OPTIONS.bitmaps, name + ".rows")) as f:
                rows = f.read().split()
            for flipped in (False, True):
                attribute = (k + 4 * flipped) % 8
                case = Case("%s-%s" % (name, "back" if flipped else "front"), os.path.join(OPTIONS.bitmaps, name + ".bmp"),
                            attribute, LAYERS[0], (100, 100), turned(rows, attribute))
                footprint = make_footprint(library, case)
                footprint.SetReference("G%d" % len(cls.placed))
                position = pcbnew.VECTOR2I_MM(10 + 10 * k, 10 + 12 * flipped)
                board.Add(footprint)
                footprint.SetPosition(position)
                if flipped:
                    footprint.Flip(position, pcbnew.FLIP_DIRECTION_LEFT_RIGHT)
                cls.placed.append((case, position, flipped))
        logo = png_logo_bitmap(cls.folder)
        case = Case("png-logo-back", logo, 0, LAYERS[0], (300, 300), tracked_pixels(cls.folder, logo, 0))
        footprint = make_footprint(library, case)
        footprint.SetReference("G%d" % len(cls.placed))
        position = pcbnew.VECTOR2I_MM(10 * len(names) + 20, 16)
        board.Add(footprint)
        footprint.SetPosition(position)
        footprint.Flip(position, pcbnew.FLIP_DIRECTION_LEFT_RIGHT)
        cls.placed.append((case, position, True))
        add_outline(board, 0, 0, 10 * len(names) + 40, 32)
        cls.board_path = os.path.join(cls.folder, "art.kicad_pcb")
        pcbnew.SaveBoard(cls.board_path, board)

    def test_drc_finds_nothing(self):
        self.assertEqual(drc_violations(self.board_path, self.folder), [])
        # And it would find a footprint that crosses the board's edge.
        board = pcbnew.LoadBoard(self.board_path)
        board.GetFootprints()[0].SetPosition(pcbnew.VECTOR2I_MM(0, 10))
        crossing = os.path.join(self.folder, "crossing.kicad_pcb")
        pcbnew.SaveBoard(crossing, board)
        self.assertNotEqual(drc_violations(crossing, self.folder), [])

    def test_gerbers_show_the_pixels(self):
        """kicad-cli's Gerbers of the four layers, rendered by gerbv: at
        every pixel centre copper and mask opening exactly where a pixel is
        drawn, mirrored left to right on the back."""
        gerbers = os.path.join(self.folder, "gerber")
        os.makedirs(gerbers)
        done = subprocess.run(["kicad-cli", "pcb", "export", "gerbers", "--layers", "F.Cu,F.Mask,B.Cu,B.Mask",
                               "--no-protel-ext", "--output", gerbers + "/", self.board_path], capture_output=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        png_dpi = 2000  # 20 PNG pixels to a bitmap pixel at 100 dpi
        for case, position, flipped in self.placed:
            height, width = len(case.drawn), len(case.drawn[0])
            left, top, right, bottom = drawn_box(case)
            dx, dy = (left + right) // 2, (top + bottom) // 2
            step = NM_PER_INCH // png_dpi
            window = Window((position.x - dx - 2 * step * 20) // step * step,
                            (position.y - dy - 2 * step * 20) // step * step,
                            (width + 4) * 20, (height + 4) * 20, png_dpi)
            for layer in (("B.Cu", "B.Mask") if flipped else ("F.Cu", "F.Mask")):
                with self.subTest(case=case.name, layer=layer):
                    gerber = os.path.join(gerbers, "art-%s.gbr" % layer.replace(".", "_"))
                    image = render(gerber, os.path.join(self.folder, "%s-%s.png" % (case.name, layer)), window)
                    for y in range(height):
                        for x in range(width):
                            x0, y0, x1, y1 = pixel_box(case, x, y)
                            cx, cy = (x0 + x1) // 2 - dx, (y0 + y1) // 2 - dy
                            if flipped:
                                cx = -cx  # flipped left to right about the footprint's origin
                            column = (position.x + cx - window.left) // step
                            row = (position.y + cy - window.top) // step
                            self.assertEqual(image[row][column], case.drawn[y][x],
                                             "pixel %d,%d (%s)" % (x, y, self.folder))


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--footprint", required=True, help="the built quillet-footprint")
    parser.add_argument("--quillet", required=True, help="the built quillet")
    parser.add_argument("--picture", help="the built quillet-picture; by default beside --footprint")
    parser.add_argument("--files", required=True, help="the built kicad_test_files")
    parser.add_argument("--out", required=True, help="a folder for the tests' files")
    OPTIONS, rest = parser.parse_known_args()
    OPTIONS.picture = OPTIONS.picture or os.path.join(os.path.dirname(OPTIONS.footprint), "quillet-picture")
    for name in ("footprint", "quillet", "picture", "files", "out"):
        setattr(OPTIONS, name, os.path.abspath(getattr(OPTIONS, name)))
    OPTIONS.bitmaps = os.path.join(OPTIONS.out, "bitmaps")
    shutil.rmtree(OPTIONS.out, ignore_errors=True)
    os.makedirs(OPTIONS.bitmaps)
    done = run_piped([OPTIONS.files, "outlines", OPTIONS.bitmaps])
    if shell_status(done) != 0:
        sys.exit("the test bitmaps could not be written: %s" % done.err.decode())
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
