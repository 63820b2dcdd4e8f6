"""The page's BMP against quillet-picture's, byte for byte, for the same
pictures and options; and a logo on a transparent ground, made a board on
the page's form and on the command line. Run by test_page.py, which sets
PAGE."""
import io
import random
import shlex
import struct
import unittest

from picture_rule import bmp_pixels, first_difference, logo_png, pictures, saved
from quillet_web import page_pcb, run_native
from test_form import drop, driver, page_bmp, settle
from test_picture import page_bitmaps

from PIL import Image
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

PAGE = None  # the module test_page, with its browser

# bitmapFromImage's options and quillet-picture's arguments for the same BMP.
OPTIONS = (
    ({}, []),
    ({"threshold": 60, "light": True, "dpi": 250}, ["--threshold", "60", "--light", "--dpi", "250"]),
    ({"widthMm": 7}, ["--width", "7mm"]),                       # made larger
    ({"heightMm": 0.3, "dpi": 500}, ["--height", "0.3mm", "--dpi", "500"]),  # made smaller
    ({"halftone": True, "minimumMm": 0.2, "widthMm": 20}, ["--halftone", "--minimum", "0.2", "--width", "20mm"]),
    ({"halftone": True, "light": True, "widthMm": 9}, ["--halftone", "--light", "--width", "9mm"]),
    ({"halftone": True, "fab": "eurocircuits", "layer": 7, "widthMm": 20},
     ["--halftone", "--fab", "eurocircuits", "--layer", "7", "--width", "20mm"]),
)


def photo_like_png(width=160, height=120):
    """Smooth tones with a sharp block: what a photo asks of a halftone."""
    image = Image.new("RGB", (width, height))
    image.putdata([(min(255, 2 * x), (x + y) % 256, 255 - y) if not (100 < x < 140 and 30 < y < 90) else (20, 20, 20)
                   for y in range(height) for x in range(width)])
    return saved(image, "PNG")


def rle4_with_moves():
    """A run-length encoded BMP of 4 bits, 10 x 4: a run of two alternating
    indices, a stretch as it is, a row ended early, a move right and up over
    pixels it leaves out, and the end before the last row."""
    palette = [(0, 255, 0), (255, 255, 255), (100, 150, 200), (250, 10, 10), (30, 30, 30), (200, 0, 90)]
    stream = bytes([4, 0x12, 0, 3, 0x34, 0x50, 0, 0, 0, 2, 3, 1, 5, 0x51, 0, 1])
    colours = b"".join(bytes([b, g, r, 0]) for r, g, b in palette)
    info = struct.pack("<IiiHHIIiiII", 40, 10, 4, 1, 4, 2, len(stream), 2835, 2835, len(palette), 0)
    offset = 14 + len(info) + len(colours)
    return b"BM" + struct.pack("<IHHI", offset + len(stream), 0, 0, offset) + info + colours + stream


def bmp16(width=40, height=24):
    """A BMP of 16 bits (5-5-5) of random colours: browsers widen each 5 bits
    to the nearest of 0 to 255."""
    rng = random.Random(5)
    rows = [[rng.randrange(32768) for _ in range(width)] for _ in range(height)]
    pad = b"\0" * ((4 - width * 2 % 4) % 4)
    data = b"".join(struct.pack("<%dH" % width, *row) + pad for row in reversed(rows))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 16, 0, len(data), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54) + info + data


def cli_bmp(program, picture, name, arguments):
    native = run_native(program, [name, "out.bmp"] + arguments, picture, "")
    if native["status"] != 0:
        raise AssertionError("quillet-picture %s: %s" % (arguments, native["stderr"]))
    return native["pcb"]  # the file the second name names


class PictureProgram(unittest.TestCase):
    def setUp(self):
        PAGE.open_page(PAGE.BROWSER.driver)

    def test_page_and_quillet_picture_byte_for_byte(self):
        d = PAGE.BROWSER.driver
        table = {name: value for name, value in pictures().items()
                 # JPEG: another decoder in the browser; WebP: not read by
                 # quillet-picture.
                 if value[1] in ("image/png", "image/gif", "image/bmp")}
        table["logo on a clear ground"] = (logo_png(), "image/png")
        table["photo-like"] = (photo_like_png(), "image/png")
        # Its fourth byte is reserved, not alpha, though Pillow writes alpha there.
        table["4-bit run-length BMP with moves"] = (rle4_with_moves(), "image/bmp")
        table["16-bit BMP"] = (bmp16(), "image/bmp")
        table["32-bit BMP"] = (saved(Image.open(io.BytesIO(pictures()["full and zero alpha PNG"][0])), "BMP"), "image/bmp")
        compared = 0
        for name, (picture, type_) in table.items():
            got = page_bitmaps(d, picture, type_, [o for o, _ in OPTIONS])
            extension = type_.split("/")[1]
            for (options, arguments), page in zip(OPTIONS, got):
                with self.subTest(picture=name, options=options):
                    self.assertIsInstance(page, bytes, page)
                    cli = cli_bmp(PAGE.OPTIONS.picture_program, picture, "in." + extension, arguments)
                    self.assertIsNone(first_difference(page, cli))
                    compared += 1
        self.assertGreaterEqual(compared, 14 * len(OPTIONS))

    def test_transparent_logo_gives_the_same_board_on_the_form_and_the_command_line(self):
        d = driver()
        logo = logo_png()
        drop("logo.png", logo, "image/png")
        before = PAGE.runs_finished(d)
        d.find_element(By.ID, "size").send_keys("30 mm")
        d.find_element(By.ID, "rescale").click()
        settle(before)
        bmp = page_bmp()
        self.assertEqual(int.from_bytes(bmp[18:22], "little"), 1181)  # 30 mm at 1000 dpi
        rows = bmp_pixels(bmp)
        # The clear ground is paper: the corners, and far more paper than drawing.
        self.assertEqual((rows[0][0], rows[0][-1], rows[-1][0], rows[-1][-1]), (".", ".", ".", "."))
        self.assertLess(sum(r.count("1") for r in rows), sum(r.count(".") for r in rows) / 2)
        words = shlex.split(d.find_element(By.ID, "command-line").text)
        self.assertEqual(words[:3], ["quillet", "logo-1bit.bmp", "logo.pcb"])
        cli = cli_bmp(PAGE.OPTIONS.picture_program, logo, "logo.png", ["--width", "30mm"])
        self.assertIsNone(first_difference(bmp, cli))
        native = run_native(PAGE.OPTIONS.program, words[1:], cli, "")
        self.assertEqual(native["status"], 0)
        self.assertTrue(native["pcb"] == page_pcb(d), "the command line gives the page's PCB file")

    def test_the_page_reads_a_size_as_quillet_picture_does(self):
        d = PAGE.BROWSER.driver
        picture = saved(Image.new("L", (2, 1), 0), "PNG")
        typed = ("30mm", "30 mm", "3 cm", "3,0cm", "2 centimetres", "1.2in", "1.2 inch", '1.2"', ".5", "5.", "12",
                 "30px", "abc", "0", "3 furlongs", "1e3mm", "")
        read = d.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "answersReady.then(() => done(arguments[0].map((t) => parseSize(t))));", list(typed))
        for text, inches in zip(typed, read):
            with self.subTest(size=text):
                native = run_native(PAGE.OPTIONS.picture_program, ["in.png", "out.bmp", "--width", text], picture, "")
                if inches is None:
                    self.assertEqual(native["status"], 1, native["stderr"])
                    continue
                self.assertEqual(native["status"], 0, native["stderr"])
                # 1000 dpi: the BMP is round(inches x 1000) pixels wide.
                self.assertEqual(int.from_bytes(native["pcb"][18:22], "little"), round(inches * 1000))

    def test_the_halftone_minimum_follows_the_board_maker_and_layer(self):
        d = driver()
        photo = photo_like_png()
        drop("photo.png", photo, "image/png")
        before = PAGE.runs_finished(d)
        d.find_element(By.ID, "halftone").click()
        settle(before)
        # None of these is quillet-picture's own 0.15 mm.
        for fab, layer in (("generic", "1"), ("oshpark", "1"), ("eurocircuits", "7"), ("jlcpcb", "13")):
            with self.subTest(fab=fab, layer=layer):
                before = PAGE.runs_finished(d)
                Select(d.find_element(By.ID, "fab")).select_by_value(fab)
                Select(d.find_element(By.ID, "layer")).select_by_value(layer)
                d.find_element(By.ID, "convert").click()
                settle(before)
                cli = cli_bmp(PAGE.OPTIONS.picture_program, photo, "photo.png",
                              ["--halftone", "--fab", fab, "--layer", layer])
                self.assertIsNone(first_difference(page_bmp(), cli))
        # A minimum typed holds, whatever the maker; emptied, the maker's again.
        field = d.find_element(By.ID, "minimum")
        before = PAGE.runs_finished(d)
        field.clear()
        field.send_keys("0.3")
        settle(before)
        before = PAGE.runs_finished(d)
        Select(d.find_element(By.ID, "fab")).select_by_value("oshpark")
        d.find_element(By.ID, "convert").click()
        settle(before)
        self.assertEqual(field.get_attribute("value"), "0.3")
        self.assertIsNone(first_difference(page_bmp(), cli_bmp(PAGE.OPTIONS.picture_program, photo, "photo.png",
                                                                ["--halftone", "--minimum", "0.3"])))
        before = PAGE.runs_finished(d)
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(Keys.BACKSPACE)
        settle(before)
        self.assertIsNone(first_difference(page_bmp(), cli_bmp(PAGE.OPTIONS.picture_program, photo, "photo.png",
                                                                ["--halftone", "--fab", "oshpark", "--layer", "13"])))

    def test_halftone_beside_the_threshold(self):
        d = driver()
        photo = photo_like_png()
        drop("photo.png", photo, "image/png")
        self.assertFalse(d.find_element(By.ID, "minimum").is_enabled())
        before = PAGE.runs_finished(d)
        d.find_element(By.ID, "halftone").click()
        settle(before)
        self.assertFalse(d.find_element(By.ID, "threshold").is_enabled())
        before = PAGE.runs_finished(d)
        field = d.find_element(By.ID, "minimum")
        field.clear()
        field.send_keys("0.3")
        settle(before)
        self.assertIsNone(first_difference(page_bmp(), cli_bmp(PAGE.OPTIONS.picture_program, photo, "photo.png",
                                                                ["--halftone", "--minimum", "0.3"])))
        # A minimum that is no number: the page says so, nothing to download.
        before = PAGE.runs_finished(d)
        field.clear()
        field.send_keys("x")
        settle(before)
        text = d.find_element(By.ID, "status").text
        self.assertIn("minimum is not a positive number", text)
        self.assertFalse(d.find_element(By.ID, "download").is_displayed())


if __name__ == "__main__":
    unittest.main()
