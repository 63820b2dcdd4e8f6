"""quillet's files on a KiCad board, judged by KiCad itself: test bitmaps
converted by the built quillet, taken through quillet-to-kicad (pcb-rnd),
loaded with KiCad's pcbnew module, every track matched against its FT
record, each board plotted to Gerber by KiCad and rendered by gerbv, and the
picture compared with the bitmap.

  /usr/bin/python3 tests/kicad/test_kicad.py --program build/cli/quillet \
      --script kicad/quillet-to-kicad --files build/tests/kicad/kicad_test_files \
      --out build/tests/kicad/kicad-out

Each test leaves its files in a folder of its own under --out.
"""
import argparse
import collections
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from gerber_picture import (NM_PER_MIL, Drawing, judge, render, tolerance_for,  # noqa: E402
                            window_around)
from kicad_board import append_board, load_board, make_own_board, plot_gerber  # noqa: E402
from picture_judge import is_copper_cell  # noqa: E402  (tests/web/, on the path of gerber_picture)
from program_run import run_piped, shell_status  # noqa: E402

OPTIONS = None

# Where KiCad gets each Autotrax layer: the kind of item and KiCad's layer.
# Layer 12 (keep-out) is refused: pcb-rnd's loader leaves its tracks out.
KICAD_LAYERS = {
    1: ("track", "F.Cu"), 2: ("track", "In1.Cu"), 3: ("track", "In2.Cu"), 4: ("track", "In3.Cu"),
    5: ("track", "In4.Cu"), 6: ("track", "B.Cu"), 7: ("line", "F.Silkscreen"), 8: ("line", "B.Silkscreen"),
    9: ("track", "In5.Cu"), 10: ("track", "In6.Cu"), 11: ("line", "Edge.Cuts"),
    13: ("line", "F.Silkscreen"),
}
# The copper layers of the board: F.Cu, B.Cu and the inner layers up to the
# one used, an even count.
COPPER_LAYERS = {1: 2, 2: 4, 3: 4, 4: 6, 5: 6, 6: 2, 7: 2, 8: 2, 9: 8, 10: 8, 11: 2, 13: 2}
MULTILAYER_NOTE = ("quillet-to-kicad: note: the %d tracks of Autotrax layer 13 (multilayer) are on "
                   "F.SilkS, not on copper; for copper on both sides convert the bitmap for layers 1 and 6")
# pcb-rnd rounds to whole micrometres.
MICROMETRE = 1000
# A name that pcb-rnd's action syntax would take apart, and a shell too.
AWKWARD = "logo, \"final\" (v2) it's $(x) `y` ;z\nend"


def case_folder(test):
    folder = os.path.join(OPTIONS.out, test.id().split(".", 1)[1])
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def bitmap_path(name):
    return os.path.join(OPTIONS.bitmaps, name + ".bmp")


def read_rows(name):
    with open(os.path.join(OPTIONS.bitmaps, name + ".rows")) as f:
        return f.read().split()


def convert(folder, bitmap, arguments, name="picture.pcb"):
    """quillet on the test bitmap; returns the PCB file's path and records."""
    pcb = os.path.join(folder, name)
    done = run_piped([OPTIONS.program, bitmap_path(bitmap), pcb] + list(arguments))
    if shell_status(done) != 0:
        raise AssertionError("quillet failed: %s %s" % (done.out.decode(), done.err.decode()))
    return pcb, records_of(pcb)


def records_of(pcb):
    """The FT records through the shared reader of tests/support."""
    done = run_piped([OPTIONS.files, "records", pcb])
    if shell_status(done) != 0:
        raise AssertionError(done.err.decode())
    return [tuple(int(n) for n in line.split()) for line in done.out.decode().splitlines()]


def to_kicad(source, target, env=None, directory="."):
    done = run_piped([OPTIONS.script, source, target], directory=directory, env=env)
    if not done.started or done.timed_out:
        raise AssertionError("quillet-to-kicad did not run to its end")
    return done


def check_tracks(test, records, items):
    """Every item against its FT record under one transform:
        X = 25400 nm * x + dx,   Y = dy - 25400 nm * y,   width = 25400 nm * w,
    where (dx, dy) is the shift pcb-rnd gives the whole file (it puts the
    drawing near the board's top left corner). The shift is read off the
    items (the mean over all of them); every end and width must then lie
    within a micrometre of the transform. Returns (dx, dy)."""
    test.assertEqual(len(items), len(records))
    # A rough shift from the extremes, good to a micrometre or two: enough
    # to match items and records by their ends in whole mils.
    dx = min(min(i.x1, i.x2) for i in items) - NM_PER_MIL * min(min(r[0], r[2]) for r in records)
    dy = max(max(i.y1, i.y2) for i in items) + NM_PER_MIL * min(min(r[1], r[3]) for r in records)

    def in_mils(i):
        """The item's ends in the file's mils, start first, and its width."""
        a = (round((i.x1 - dx) / NM_PER_MIL), round((dy - i.y1) / NM_PER_MIL), i.x1, i.y1)
        b = (round((i.x2 - dx) / NM_PER_MIL), round((dy - i.y2) / NM_PER_MIL), i.x2, i.y2)
        return min(a, b), max(a, b), round(i.width / NM_PER_MIL)

    def record_key(r):
        return min((r[0], r[1]), (r[2], r[3])) + max((r[0], r[1]), (r[2], r[3])) + (r[4],)

    matched = sorted((in_mils(i) + (i.width,) for i in items), key=lambda m: m[0][:2] + m[1][:2] + (m[2],))
    expected = sorted(record_key(r) for r in records)
    test.assertEqual([m[0][:2] + m[1][:2] + (m[2],) for m in matched], expected,
                     "KiCad has other tracks than the file")
    residuals_x, residuals_y = [], []
    for (start, end, mils, width), record in zip(matched, expected):
        for x, y, X, Y in (start, end):
            residuals_x.append(X - NM_PER_MIL * x)
            residuals_y.append(Y + NM_PER_MIL * y)
        test.assertLessEqual(abs(width - NM_PER_MIL * mils), MICROMETRE, (start, end, width))
    dx = round(sum(residuals_x) / len(residuals_x))
    dy = round(sum(residuals_y) / len(residuals_y))
    worst = max(max(abs(r - dx) for r in residuals_x), max(abs(r - dy) for r in residuals_y))
    test.assertLessEqual(worst, MICROMETRE, "a track end strays %d nm from the transform" % worst)
    return dx, dy


def check_board(test, board, records, layer):
    """The board holds the FT records on the expected KiCad layer, pcb-rnd's
    outline round them (where the file has no outline of its own), and
    nothing else; returns the drawing's items and the shift."""
    kind, name = KICAD_LAYERS[layer]
    test.assertEqual(board.others, [])
    test.assertEqual(board.copper_layers, COPPER_LAYERS[layer])
    counted = collections.Counter((i.kind, i.layer) for i in board.items)
    outline = [i for i in board.items if i.layer == "Edge.Cuts"]
    if layer == 11:
        test.assertEqual(dict(counted), {(kind, name): len(records)})
    else:
        test.assertEqual(dict(counted), {(kind, name): len(records), ("line", "Edge.Cuts"): 4})
        corners = {(i.x1, i.y1) for i in outline} | {(i.x2, i.y2) for i in outline}
        test.assertEqual(len(corners), 4)
        test.assertIn((0, 0), corners)
        right, bottom = max(x for x, _ in corners), max(y for _, y in corners)
        test.assertEqual(corners, {(0, 0), (right, 0), (0, bottom), (right, bottom)})
        for i in board.items:
            if i.layer == "Edge.Cuts":
                continue
            for x, y in ((i.x1, i.y1), (i.x2, i.y2)):
                test.assertTrue(0 < x < right and 0 < y < bottom, "%s outside the outline" % (i,))
    drawing = [i for i in board.items if (i.kind, i.layer) == (kind, name)]
    return drawing, check_tracks(test, records, drawing)


def symmetric_under(rows, mirror):
    return all(is_copper_cell(rows, 0, k, c) == is_copper_cell(rows, mirror, k, c)
               for k in range(len(rows)) for c in range(len(rows[0])))


# Pictures: bitmap, X and Y dpi, attribute, layer, skew, PNG dpi (fine
# enough that a PNG pixel is a fraction of a bitmap pixel).
PICTURES = [
    ("lettering", "1000", "1000", 0, 1, 0.0, 8000),
    ("ring", "500", "500", 1, 6, 0.0, 4000),
    ("checkerboard", "300", "300", 2, 7, 0.0, 4000),
    ("lettering", "250", "250", 4, 8, 0.25, 2000),
    ("ring", "200", "200", 0, 2, -0.5, 2000),
    ("noise", "600", "300", 7, 9, 0.0, 4000),
    ("checkerboard", "500", "500", 3, 11, 0.0, 4000),
    ("noise", "1000", "1000", 5, 13, 0.0, 4000),
]


class Boards(unittest.TestCase):
    def test_pictures(self):
        folder = case_folder(self)
        for bitmap, x_dpi, y_dpi, attribute, layer, skew, png_dpi in PICTURES:
            with self.subTest(bitmap=bitmap, dpi=(x_dpi, y_dpi), attribute=attribute, layer=layer,
                              skew=skew):
                self.check_picture(folder, bitmap, x_dpi, y_dpi, attribute, layer, skew, png_dpi)

    def check_picture(self, folder, bitmap, x_dpi, y_dpi, attribute, layer, skew, png_dpi):
        folder = os.path.join(folder, "%s_%sx%s_attr%d_layer%d_skew%g" % (
            bitmap, x_dpi, y_dpi, attribute, layer, skew))
        os.makedirs(folder)
        pcb, records = convert(folder, bitmap, [x_dpi, y_dpi, str(attribute), str(layer), "%g" % skew])
        self.assertTrue(records)
        self.assertTrue(all(r[5] == layer for r in records))
        board_path = os.path.join(folder, "picture.kicad_pcb")
        done = to_kicad(pcb, board_path)
        self.assertEqual(shell_status(done), 0, done.err.decode())
        self.assertEqual(done.err.decode(), MULTILAYER_NOTE % len(records) + "\n" if layer == 13 else "")
        drawing, (dx, dy) = check_board(self, load_board(board_path), records, layer)

        gerber = plot_gerber(board_path, KICAD_LAYERS[layer][1], folder)
        window = window_around(drawing, png_dpi)
        drawn = render(gerber, os.path.join(folder, "picture.png"), window)
        extents = (min(min(i.x1, i.x2) - i.width // 2 for i in drawing),
                   min(min(i.y1, i.y2) - i.width // 2 for i in drawing),
                   max(max(i.x1, i.x2) + i.width // 2 for i in drawing),
                   max(max(i.y1, i.y2) + i.width // 2 for i in drawing))

        def to_file(X, Y):
            return (X - dx) / NM_PER_MIL, (dy - Y) / NM_PER_MIL

        rows = read_rows(bitmap)
        tolerance = tolerance_for(x_dpi, y_dpi, skew, png_dpi)
        drawing_settings = Drawing(float(x_dpi), float(y_dpi), attribute, skew)
        verdict = judge(rows, drawing_settings, tolerance, to_file, window, drawn, extents)
        self.assertEqual(verdict.mismatches, 0, "%s (%d of %d compared pixels differ; see %s)" % (
            verdict.first, verdict.mismatches, verdict.compared, folder))
        # Something of both kinds was judged, and a wrong drawing fails: the
        # negative, and each mirror image that differs from the picture.
        self.assertGreater(verdict.copper, 0)
        self.assertGreater(verdict.compared - verdict.copper, 0)
        for wrong in (4, 1, 2):
            if wrong != 4 and symmetric_under(rows, wrong):
                continue
            mistaken = Drawing(float(x_dpi), float(y_dpi), attribute ^ wrong, skew)
            self.assertGreater(judge(rows, mistaken, tolerance, to_file, window, drawn, extents).mismatches,
                               0, "the comparison does not notice attribute bit %d" % wrong)

    def test_every_layer(self):
        """Each of the 13 Autotrax layers, and where KiCad gets it."""
        folder = case_folder(self)
        for layer in range(1, 14):
            with self.subTest(layer=layer):
                here = os.path.join(folder, "layer%d" % layer)
                os.makedirs(here)
                pcb, records = convert(here, "small", ["1000", "1000", "4", str(layer)])
                self.assertEqual(len(records), 8)
                board_path = os.path.join(here, "picture.kicad_pcb")
                done = to_kicad(pcb, board_path)
                if layer == 12:
                    self.assertEqual(shell_status(done), 4)
                    self.assertIn("pcb-rnd left out the 8 keep-out tracks (Autotrax layer 12)",
                                  done.err.decode())
                    self.assertFalse(os.path.exists(board_path))
                    continue
                self.assertEqual(shell_status(done), 0, done.err.decode())
                self.assertEqual(done.err.decode(), MULTILAYER_NOTE % 8 + "\n" if layer == 13 else "")
                check_board(self, load_board(board_path), records, layer)

    def test_append_board(self):
        """The logo appended to a two-layer board of one's own: the board
        keeps its items and its copper layers (but for a logo on an inner
        layer), and gains the logo's items as they were."""
        folder = case_folder(self)
        own = os.path.join(folder, "own.kicad_pcb")
        make_own_board(own)
        before = load_board(own)
        for layer, copper in ((1, 2), (7, 2), (8, 2), (2, 4)):
            with self.subTest(layer=layer):
                here = os.path.join(folder, "layer%d" % layer)
                os.makedirs(here)
                pcb, records = convert(here, "lettering", ["500", "500", "0", str(layer)])
                logo = os.path.join(here, "logo.kicad_pcb")
                self.assertEqual(shell_status(to_kicad(pcb, logo)), 0)
                result = os.path.join(here, "appended.kicad_pcb")
                append_board(own, logo, result)
                after = load_board(result)
                self.assertEqual(after.copper_layers, copper)
                self.assertEqual(after.others, [])
                key = lambda i: (i.kind, i.layer, i.x1, i.y1, i.x2, i.y2, i.width)
                self.assertEqual(sorted(map(key, after.items)),
                                 sorted(map(key, before.items + load_board(logo).items)))


class Command(unittest.TestCase):
    """quillet-to-kicad as a user meets it."""

    def test_names_pcb_rnd_would_parse(self):
        """Quotes, commas, parentheses, blanks and a line break in both
        names change nothing: the same board as for plain names."""
        folder = case_folder(self)
        pcb, records = convert(folder, "lettering", ["500", "500", "0", "1"])
        plain = os.path.join(folder, "plain.kicad_pcb")
        self.assertEqual(shell_status(to_kicad(pcb, plain)), 0)
        awkward_in = os.path.join(folder, AWKWARD + ".pcb")
        shutil.copy(pcb, awkward_in)
        awkward_out = AWKWARD + ".kicad_pcb"
        done = to_kicad(awkward_in, awkward_out, directory=folder)
        self.assertEqual(shell_status(done), 0, done.err.decode())
        self.assertEqual(done.err, b"")
        self.assertEqual(read_bytes(os.path.join(folder, awkward_out)), read_bytes(plain))
        self.assertEqual(sorted(os.listdir(folder)),
                         sorted(["picture.pcb", "plain.kicad_pcb", AWKWARD + ".pcb", awkward_out]))
        check_board(self, load_board(os.path.join(folder, awkward_out)), records, 1)

    def test_refusals_keep_the_board(self):
        """Each refusal: its status and message, the old board kept byte
        for byte, nothing left beside it."""
        folder = case_folder(self)
        convert(folder, "small", ["1000", "1000", "4", "1"])
        keepout, _ = convert(folder, "small", ["1000", "1000", "4", "12"], "keepout.pcb")
        files = {
            "bitmap.bmp": read_bytes(bitmap_path("small")),
            "empty.pcb": b"",
            "broken.pcb": b"PCB FILE 4\r\nFT\r\n1 2 x\r\nENDPCB\r\n\0",
            "folder.kicad_pcb/": None,
        }
        for name, content in files.items():
            if content is None:
                os.makedirs(os.path.join(folder, name))
            else:
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(content)
        old = b"(kicad_pcb the board as it was)\n"
        cases = [
            ([], 1, "usage: quillet-to-kicad IN.pcb OUT.kicad_pcb"),
            (["picture.pcb"], 1, "usage: quillet-to-kicad IN.pcb OUT.kicad_pcb"),
            (["picture.pcb", "old.kicad_pcb", "more"], 1, "usage: quillet-to-kicad IN.pcb OUT.kicad_pcb"),
            (["nosuch.pcb", "old.kicad_pcb"], 2, "cannot read 'nosuch.pcb'"),
            (["bitmap.bmp", "old.kicad_pcb"], 2, "'bitmap.bmp' is not an Autotrax PCB file"),
            (["empty.pcb", "old.kicad_pcb"], 2, "'empty.pcb' is empty"),
            (["picture.pcb", "folder.kicad_pcb"], 2, "'folder.kicad_pcb' is a directory"),
            (["old.kicad_pcb", "old.kicad_pcb"], 2, "'old.kicad_pcb' is not an Autotrax PCB file"),
            (["picture.pcb", "picture.pcb"], 2, "'picture.pcb' is the input file itself"),
            (["broken.pcb", "old.kicad_pcb"], 4, "pcb-rnd reported a problem with 'broken.pcb'"),
            (["keepout.pcb", "old.kicad_pcb"], 4, "pcb-rnd left out the 8 keep-out tracks"),
            (["picture.pcb", "nosuch/board.kicad_pcb"], 2, "cannot write in the folder of"),
        ]
        for arguments, status, message in cases:
            with self.subTest(arguments=arguments):
                with open(os.path.join(folder, "old.kicad_pcb"), "wb") as f:
                    f.write(old)
                before = sorted(os.listdir(folder))
                picture = read_bytes(os.path.join(folder, "picture.pcb"))
                done = run_piped([OPTIONS.script] + arguments, directory=folder)
                self.assertEqual(shell_status(done), status, done.err.decode())
                self.assertIn(message, done.err.decode())
                self.assertEqual(read_bytes(os.path.join(folder, "old.kicad_pcb")), old)
                self.assertEqual(read_bytes(os.path.join(folder, "picture.pcb")), picture)
                self.assertEqual(sorted(os.listdir(folder)), before)

    def test_without_pcb_rnd(self):
        """PATH with the tools the script uses, but no pcb-rnd; and with a
        pcb-rnd that crashes (a stand-in: the real one cannot be made to)."""
        folder = case_folder(self)
        pcb, _ = convert(folder, "small", ["1000", "1000", "4", "1"])
        tools = os.path.join(folder, "bin")
        os.makedirs(tools)
        for tool in ("sh", "cp", "mktemp", "grep", "sed", "awk", "tr", "cat", "chmod", "mv", "rm",
                     "dirname", "sort", "tail", "kill"):
            if shutil.which(tool):
                os.symlink(shutil.which(tool), os.path.join(tools, tool))
        board = os.path.join(folder, "board.kicad_pcb")
        done = to_kicad(pcb, board, env={"PATH": tools})
        self.assertEqual(shell_status(done), 3)
        self.assertIn("pcb-rnd is not installed (Debian: apt-get install pcb-rnd-core pcb-rnd-io-alien)",
                      done.err.decode())
        self.assertFalse(os.path.exists(board))

        with open(os.path.join(tools, "pcb-rnd"), "w") as f:
            f.write("#!/bin/sh\necho 'Segmentation fault' >&2\nkill -SEGV $$\n")
        os.chmod(os.path.join(tools, "pcb-rnd"), 0o755)
        done = to_kicad(pcb, board, env={"PATH": tools, "TMPDIR": folder})
        self.assertEqual(shell_status(done), 4)
        self.assertIn("Segmentation fault", done.err.decode())
        self.assertIn("pcb-rnd failed on '%s'" % pcb, done.err.decode())
        self.assertFalse(os.path.exists(board))
        self.assertEqual(sorted(os.listdir(folder)), ["bin", "picture.pcb"])

    def test_without_a_plug_in(self):
        """The real pcb-rnd with its Autotrax loader or its KiCad writer
        taken away: its plug-in folder replaced, for this run only, by a
        copy without them (a mount namespace of its own)."""
        folder = case_folder(self)
        pcb, _ = convert(folder, "small", ["1000", "1000", "4", "1"])
        plugins = "/usr/lib/pcb-rnd/plugins"
        self.assertTrue(os.path.isdir(plugins), "pcb-rnd's plug-ins are not in %s" % plugins)
        for plugin, message in (("io_autotrax", "pcb-rnd cannot read Autotrax files: its io_autotrax "
                                 "plug-in is missing (Debian: apt-get install pcb-rnd-io-alien)"),
                                ("io_kicad", "pcb-rnd cannot write KiCad boards: its io_kicad plug-in "
                                 "is missing (Debian: apt-get install pcb-rnd-io-alien)")):
            with self.subTest(plugin=plugin):
                copy = os.path.join(folder, "without-" + plugin)
                shutil.copytree(plugins, copy, symlinks=True)
                for suffix in (".so", ".pup"):
                    os.remove(os.path.join(copy, plugin + suffix))
                board = os.path.join(folder, plugin + ".kicad_pcb")
                unshare = ["unshare", "--mount"] if os.geteuid() == 0 else \
                    ["unshare", "--user", "--map-root-user", "--mount"]
                done = run_piped(unshare + ["sh", "-c", 'mount --bind "$1" "$2" && exec "$3" "$4" "$5"',
                                            "sh", copy, plugins, OPTIONS.script, pcb, board])
                self.assertEqual(shell_status(done), 3, done.err.decode())
                self.assertIn(message, done.err.decode())
                self.assertFalse(os.path.exists(board))

    def test_interrupted(self):
        """Ctrl-C while pcb-rnd works: the old board stays, and neither the
        private folder nor a part of the new board is left behind."""
        folder = case_folder(self)
        pcb, _ = convert(folder, "noise", ["1000", "1000", "0", "1"])
        # Some 200000 tracks, so that pcb-rnd takes a while.
        big = os.path.join(folder, "big.pcb")
        body = read_bytes(pcb)
        head, tail = body.index(b"FT"), body.rindex(b"ENDPCB")
        with open(big, "wb") as f:
            f.write(body[:head] + body[head:tail] * 200 + body[tail:])
        temporary = os.path.join(folder, "tmp")
        os.makedirs(temporary)
        board = os.path.join(folder, "board.kicad_pcb")
        with open(board, "wb") as f:
            f.write(b"(kicad_pcb old)\n")
        process = subprocess.Popen([OPTIONS.script, big, board], start_new_session=True,
                                   env=dict(os.environ, TMPDIR=temporary), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        while not any(os.path.exists(os.path.join(temporary, d, "log")) for d in os.listdir(temporary)):
            self.assertLess(time.monotonic(), deadline, "pcb-rnd never started")
            time.sleep(0.01)
        os.killpg(process.pid, signal.SIGINT)  # as Ctrl-C does, to the whole job
        process.communicate(timeout=60)
        # Ended by the signal itself, as Ctrl-C ends a program.
        self.assertEqual(process.returncode, -signal.SIGINT)
        self.assertEqual(read_bytes(board), b"(kicad_pcb old)\n")
        self.assertEqual(os.listdir(temporary), [])
        self.assertEqual(sorted(os.listdir(folder)), ["big.pcb", "board.kicad_pcb", "picture.pcb", "tmp"])


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="the built quillet")
    parser.add_argument("--script", required=True, help="quillet-to-kicad")
    parser.add_argument("--files", required=True, help="the built kicad_test_files")
    parser.add_argument("--out", required=True, help="a folder for the tests' files")
    OPTIONS, rest = parser.parse_known_args()
    for name in ("program", "script", "files", "out"):
        setattr(OPTIONS, name, os.path.abspath(getattr(OPTIONS, name)))
    OPTIONS.bitmaps = os.path.join(OPTIONS.out, "bitmaps")
    shutil.rmtree(OPTIONS.out, ignore_errors=True)
    os.makedirs(OPTIONS.bitmaps)
    done = run_piped([OPTIONS.files, "bitmaps", OPTIONS.bitmaps])
    if shell_status(done) != 0:
        sys.exit("the test bitmaps could not be written: %s" % done.err.decode())
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
