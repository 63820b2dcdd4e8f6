"""The picture of the tracks and the marks of the places below the board
makers' minimum, judged by their canvas pixels. Run as part of
test_page.py, whose browser and bitmaps it uses."""
import base64
import io
import math
import re
import os
import unittest

from PIL import Image

import __main__ as page_tests  # test_page.py, which runs these tests
from quillet_web import read_rows

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

BOARD_RED, COPPER_RED = 22, 214  # the board's and the copper's red, as the page draws them


def driver():
    return page_tests.BROWSER.driver


def rows_of(name):
    return read_rows(os.path.join(page_tests.BITMAPS, name + ".rows"))


def wait_drawn(d):
    WebDriverWait(d, 60).until(lambda d: d.execute_script("return quillet.test.preview.view().done"))
    return d.execute_script("return quillet.test.preview.view()")


def pixels(d, element_id):
    """The canvas's width, height and RGBA bytes."""
    width, height, encoded = d.execute_script("""
      const c = document.getElementById(arguments[0]);
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let text = '';
      for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
      return [c.width, c.height, btoa(text)];""", element_id)
    return width, height, base64.b64decode(encoded)


def share_at(rgba, width, i, j):
    """How much copper the page drew at a canvas pixel, from its red."""
    return (rgba[4 * (j * width + i)] - BOARD_RED) / (COPPER_RED - BOARD_RED)


def key(d, keys):
    ActionChains(d).send_keys(keys).perform()
    return wait_drawn(d)


class Preview(unittest.TestCase):
    def setUp(self):
        page_tests.open_page(driver())

    def test_zoom_shows_a_one_mil_slit(self):
        # Two blocks of copper with one clear row between them: at 1000 dpi
        # a slit from Y 4.5 to 5.5 mils, copper below 4.5 and above 5.5.
        d = driver()
        page_tests.choose(d, "slit", "1000", "1000", attribute=4)
        for _ in range(2):
            d.find_element(By.ID, "zoom-in").click()
        view = wait_drawn(d)
        self.assertGreater(view["scale"], 40)
        width, height, rgba = pixels(d, "tracks")
        s, ox, oy = view["scale"], view["originX"], view["originY"]
        margin = 1.5 / s  # a pixel and a half, in mils
        counted = {"slit": 0, "copper": 0}
        for j in range(height):
            y = (oy - (j + 0.5)) / s
            if 4.5 + margin <= y <= 5.5 - margin:
                expected = "slit"
            elif 3.5 + margin <= y <= 4.5 - margin or 5.5 + margin <= y <= 6.5 - margin:
                expected = "copper"
            else:
                continue
            for i in range(width):
                x = ((i + 0.5) - ox) / s
                if not 2 <= x <= 38:
                    continue
                share = share_at(rgba, width, i, j)
                if expected == "slit":
                    self.assertLess(share, 0.02, "copper in the slit at canvas (%d, %d)" % (i, j))
                else:
                    self.assertGreater(share, 0.98, "no copper at canvas (%d, %d)" % (i, j))
                counted[expected] += 1
        # The slit is some forty canvas rows high and fills the width.
        self.assertGreater(counted["slit"], 30 * width)
        self.assertGreater(counted["copper"], 30 * width)

    def test_coarse_zoom_draws_the_share_of_copper(self):
        # Noise of about half the pixels, 1600 x 1200 mils: at fit (from the
        # board's coarse levels) and zoomed in once (from its tracks), every
        # block of 12 x 12 canvas pixels shows the share of the picture's
        # cells under it, and the whole shows a half.
        d = driver()
        rows = rows_of("half_noise")
        height_cells, width_cells = len(rows), len(rows[0])
        sums = [[0] * (width_cells + 1) for _ in range(height_cells + 1)]
        for k in range(height_cells):  # converted row k from Y 0 up
            row = rows[height_cells - 1 - k]
            for c in range(width_cells):
                sums[k + 1][c + 1] = sums[k + 1][c] + sums[k][c + 1] - sums[k][c] + (row[c] == "#")
        page_tests.choose(d, "half_noise", "1000", "1000", attribute=4)
        for zoom_ins in (0, 1):
            with self.subTest(zoom_ins=zoom_ins):
                for _ in range(zoom_ins):
                    d.find_element(By.ID, "zoom-in").click()
                view = wait_drawn(d)
                self.assertLess(view["scale"], 2, "a canvas pixel is more than half a mil")
                width, height, rgba = pixels(d, "tracks")
                s, ox, oy = view["scale"], view["originX"], view["originY"]
                block = 12
                blocks = 0
                drawn_total = expected_total = 0.0
                for j0 in range(0, height - block, block):
                    for i0 in range(0, width - block, block):
                        # The block's cells: columns from X, rows centred on Y.
                        c0, c1 = (i0 - ox) / s, (i0 + block - ox) / s
                        k0, k1 = (oy - j0 - block) / s + 0.5, (oy - j0) / s + 0.5
                        if c0 < 1 or k0 < 1 or c1 > width_cells - 1 or k1 > height_cells - 1:
                            continue
                        a, b, e, f = round(c0), round(c1), round(k0), round(k1)
                        expected = (sums[f][b] - sums[e][b] - sums[f][a] + sums[e][a]) / ((b - a) * (f - e))
                        drawn = sum(share_at(rgba, width, i, j) for j in range(j0, j0 + block)
                                    for i in range(i0, i0 + block)) / block ** 2
                        self.assertAlmostEqual(drawn, expected, delta=0.08,
                                               msg="block at canvas (%d, %d)" % (i0, j0))
                        drawn_total += drawn
                        expected_total += expected
                        blocks += 1
                self.assertGreater(blocks, 200)
                self.assertAlmostEqual(drawn_total / blocks, expected_total / blocks, delta=0.02)
                self.assertAlmostEqual(expected_total / blocks, 0.5, delta=0.03)

    def test_no_seams_between_skewed_rows(self):
        # A solid block, every row slanted by a quarter: inside it every
        # canvas pixel is copper, at fit and zoomed in.
        d = driver()
        page_tests.choose(d, "block", "1000", "1000", attribute=4, skew="0.25")
        for zoom_ins in (0, 2):
            with self.subTest(zoom_ins=zoom_ins):
                for _ in range(zoom_ins):
                    d.find_element(By.ID, "zoom-in").click()
                view = wait_drawn(d)
                width, height, rgba = pixels(d, "tracks")
                s, ox, oy = view["scale"], view["originX"], view["originY"]
                margin = 1 + 1.5 / s
                inside = 0
                for j in range(height):
                    y = (oy - (j + 0.5)) / s
                    for i in range(width):
                        x = ((i + 0.5) - ox) / s
                        low = math.floor(x * 0.25) - 0.5  # the slanted rows' lower edge, truncated
                        if margin <= x <= 40 - margin and low + margin <= y <= low + 30 - margin:
                            self.assertGreater(share_at(rgba, width, i, j), 0.98, "seam at (%d, %d)" % (i, j))
                            inside += 1
                self.assertGreater(inside, 10000)

    def test_layer_colours(self):
        # The same copper cell on every layer: copper layers alike, overlays
        # white, the outline and the keep-out each a colour of their own.
        d = driver()
        rows = rows_of("lettering")
        found = None
        for k in range(2, len(rows) - 2):
            for c in range(2, len(rows[0]) - 2):
                if all(rows[len(rows) - 1 - k + dk][c + dc] == "#" for dk in range(-1, 2) for dc in range(-1, 2)):
                    found = (k, c)
                    break
            if found:
                break
        k, c = found
        colours = {}
        for layer in ("1", "6", "13", "7", "8", "11", "12"):
            page_tests.choose(d, "lettering", "100", "100", attribute=4, layer=layer)
            view = wait_drawn(d)
            width, _, rgba = pixels(d, "tracks")
            i = int(view["originX"] + (c + 0.5) * 10 * view["scale"])
            j = int(view["originY"] - k * 10 * view["scale"])
            colours[layer] = tuple(rgba[4 * (j * width + i):4 * (j * width + i) + 3])
            board = tuple(rgba[0:3])
        distance = lambda a, b: max(abs(p - q) for p, q in zip(a, b))  # noqa: E731
        copper, overlay, outline, keep_out = colours["1"], colours["7"], colours["11"], colours["12"]
        self.assertEqual(colours["6"], copper)
        self.assertEqual(colours["13"], copper)
        self.assertEqual(colours["8"], overlay)
        self.assertGreater(copper[0], copper[1], copper)
        self.assertGreater(copper[1], copper[2], copper)
        self.assertGreaterEqual(min(overlay), 200, "silkscreen white")
        self.assertLess(max(board), 80, "a dark board")
        kinds = [board, copper, overlay, outline, keep_out]
        for a in range(len(kinds)):
            for b in range(a + 1, len(kinds)):
                self.assertGreater(distance(kinds[a], kinds[b]), 60, (kinds[a], kinds[b]))

    def test_keyboard_on_the_canvas(self):
        d = driver()
        page_tests.choose(d, "lettering", "100", "100")
        canvas = d.find_element(By.ID, "tracks")
        self.assertEqual(canvas.get_attribute("tabindex"), "0")
        self.assertTrue(canvas.get_attribute("aria-label"))
        d.find_element(By.ID, "zoom-fit").send_keys(Keys.TAB)
        self.assertEqual(d.switch_to.active_element, canvas)
        fit = wait_drawn(d)
        self.assertTrue(fit["fitted"])
        centre = lambda v: ((v["width"] / 2 - v["originX"]) / v["scale"],  # noqa: E731
                            (v["originY"] - v["height"] / 2) / v["scale"])
        zoomed = key(d, "+")
        self.assertAlmostEqual(zoomed["scale"], 2 * fit["scale"])
        for got, was in zip(centre(zoomed), centre(fit)):
            self.assertAlmostEqual(got, was, places=6)
        step = max(fit["width"], fit["height"]) / 8
        left = key(d, Keys.ARROW_LEFT)
        self.assertAlmostEqual(left["originX"], zoomed["originX"] + step)
        up = key(d, Keys.ARROW_UP)
        self.assertAlmostEqual(up["originY"], zoomed["originY"] + step)
        right = key(d, Keys.ARROW_RIGHT + Keys.ARROW_DOWN)
        self.assertAlmostEqual(right["originX"], zoomed["originX"])
        self.assertAlmostEqual(right["originY"], zoomed["originY"])
        out = key(d, "-")
        self.assertAlmostEqual(out["scale"], fit["scale"])
        key(d, "+")
        again = key(d, "0")
        for field in ("scale", "originX", "originY", "fitted"):
            self.assertEqual(again[field], fit[field], field)
        # The limits: fit at one end, 400 canvas pixels per mil at the other.
        self.assertAlmostEqual(key(d, "-" * 3)["scale"], fit["scale"])
        self.assertEqual(key(d, "+" * 20)["scale"], 400)
        self.assertIn("400 canvas pixels per mil", d.find_element(By.ID, "zoom").text)

    def test_view_kept_for_the_same_picture(self):
        d = driver()
        page_tests.choose(d, "lettering", "100", "100")
        d.find_element(By.ID, "zoom-in").click()
        d.find_element(By.ID, "zoom-in").click()
        zoomed = wait_drawn(d)
        d.execute_script("document.getElementById('layer').value = '7'")
        page_tests.set_resolution(d, "100", "100")
        kept = wait_drawn(d)
        for field in ("scale", "originX", "originY"):
            self.assertEqual(kept[field], zoomed[field], field)
        page_tests.choose(d, "ring", "100", "100")  # another picture: fit again
        self.assertTrue(wait_drawn(d)["fitted"])

    def test_scale_bar_reads_over_white_silkscreen(self):
        # A filled block on the top overlay, zoomed in: the bar stands on
        # white silkscreen, and its label keeps a dark ground of its own.
        d = driver()
        page_tests.choose(d, "block", "100", "100", attribute=4, layer="7")
        for _ in range(3):
            d.find_element(By.ID, "zoom-in").click()
        wait_drawn(d)
        label = d.find_element(By.CSS_SELECTOR, "#scale-bar span")
        d.execute_script("arguments[0].scrollIntoView({block: 'center'})", label)
        shot = Image.open(io.BytesIO(label.screenshot_as_png)).convert("L")
        values = list(shot.getdata())
        dark = sum(v < 90 for v in values) / len(values)
        light = sum(v > 200 for v in values) / len(values)
        self.assertGreater(dark, 0.4, "the label's ground is dark")
        self.assertGreater(light, 0.05, "its letters are light")

    def test_scale_bar_and_cursor(self):
        d = driver()
        page_tests.choose(d, "lettering", "100", "100")
        view = wait_drawn(d)
        bar = d.find_element(By.ID, "scale-bar")
        mils, mm = bar.text.replace(" mils = ", " ").replace(" mil = ", " ").replace(" mm", "").split()
        ratio = d.execute_script("return window.devicePixelRatio")
        self.assertAlmostEqual(bar.size["width"] * ratio / view["scale"], float(mils), delta=4 / view["scale"])
        self.assertAlmostEqual(float(mm), float(mils) * 0.0254, places=2)
        canvas = d.find_element(By.ID, "tracks")
        # Wholly in sight: the pointer's offset is from the centre of the
        # part in sight.
        d.execute_script("arguments[0].scrollIntoView({block: 'center'})", canvas)
        box = d.execute_script("const r = arguments[0].getBoundingClientRect(); return [r.width, r.height]", canvas)
        ActionChains(d).move_to_element_with_offset(canvas, 40, -30).perform()
        # The offset is from the element's centre, in CSS pixels.
        i = (box[0] / 2 + 40) * view["width"] / box[0]
        j = (box[1] / 2 - 30) * view["height"] / box[1]
        x, y = (i - view["originX"]) / view["scale"], (view["originY"] - j) / view["scale"]
        words = d.find_element(By.ID, "cursor").text.replace("(", "").replace(")", "").replace(",", "").split()
        # "X 123 mils 3.124 mm Y 45 mils 1.143 mm"
        self.assertEqual([words[0], words[2], words[4], words[5], words[7]], ["X", "mils", "mm", "Y", "mils"])
        self.assertAlmostEqual(float(words[1]), x, delta=2 / view["scale"] + 0.5)
        self.assertAlmostEqual(float(words[6]), y, delta=2 / view["scale"] + 0.5)
        self.assertAlmostEqual(float(words[3]), float(words[1]) * 0.0254, places=2)

    def test_progress_only_grows(self):
        # Upside down, the program reads the rows from the file's end, a
        # block of 1 MiB at a time; every read reported.
        d = driver()
        d.execute_script("""
          quillet.progressEvery = 0;
          window.progressSeen = [];
          const bar = document.getElementById('progress');
          new MutationObserver(() => { if (bar.hasAttribute('value')) progressSeen.push(bar.value); })
            .observe(bar, {attributes: true, attributeFilter: ['value']});""")
        page_tests.choose(d, "noise", attribute=1)
        seen = d.execute_script("return progressSeen")
        size = len(page_tests.bitmap("noise"))
        self.assertGreater(size, 1024 * 1024)
        self.assertGreaterEqual(len(set(seen)), 3, seen)  # the headers, then two blocks
        self.assertEqual(seen, sorted(seen))
        self.assertEqual(seen[-1], size)


# thin_marks (tests/web/test_bitmaps.cpp), 30 x 12 pixels, at 1000 dpi on
# copper (a disc of 5 mils): kind, direction, column, row of the leftmost
# pixel of the place's top row as a viewer shows it, width in pixels; worked
# by hand. The block takes the disc; the gap beside it, the line and the bar
# do not, and each is marked by its width from that pixel.
THIN_MARKS = (
    [("gap", "across", 11, 1, 2),       # between the block and the line
     ("feature", "across", 13, 1, 2),   # the line
     ("feature", "down", 21, 5, 2)]     # the bar
)
THIN_MARKS_SIZE = (30, 12)


class Marks(unittest.TestCase):
    def setUp(self):
        page_tests.open_page(driver())

    @staticmethod
    def places_on_canvas(to_canvas):
        """Each hand-worked place as a canvas rectangle."""
        rects = []
        for _, direction, column, row, length in THIN_MARKS:
            columns, rows = (length, 1) if direction == "across" else (1, length)
            rects.append(to_canvas(column, row, columns, rows))
        return rects

    def judge_marks(self, element_id, rects):
        """Every place marked at its middle; nothing marked away from them."""
        width, height, rgba = pixels(driver(), element_id)
        marked = lambda i, j: rgba[4 * (j * width + i) + 3] > 0  # noqa: E731
        for x0, y0, x1, y1 in rects:
            self.assertTrue(marked(int((x0 + x1) / 2), int((y0 + y1) / 2)),
                            "%s: no mark at (%.1f, %.1f)-(%.1f, %.1f)" % (element_id, x0, y0, x1, y1))
        near = 2.5  # a mark is at least 3 canvas pixels wide, and smoothed
        stray = 0
        for j in range(height):
            for i in range(width):
                if marked(i, j) and not any(x0 - near <= i + 0.5 <= x1 + near and y0 - near <= j + 0.5 <= y1 + near
                                            for x0, y0, x1, y1 in rects):
                    stray += 1
        self.assertEqual(stray, 0, element_id + ": marks where the picture has no place")

    def test_places_marked_on_both_pictures(self):
        d = driver()
        width, height = THIN_MARKS_SIZE
        for attribute in (4, 5, 6, 7):
            with self.subTest(attribute=attribute):
                page_tests.choose(d, "thin_marks", "1000", "1000", attribute=attribute)
                view = wait_drawn(d)
                self.assertEqual(d.execute_script("return quillet.test.preview.places()"), len(THIN_MARKS),
                                 "the places of quillet.run's findings, which this build may not hand over")

                def on_tracks(column, row, columns, rows):
                    c = width - column - columns if attribute & 2 else column
                    k = row if attribute & 1 else height - row - rows
                    s, ox, oy = view["scale"], view["originX"], view["originY"]
                    return (ox + c * s, oy - (k + rows - 0.5) * s, ox + (c + columns) * s, oy - (k - 0.5) * s)
                self.judge_marks("tracks-marks", self.places_on_canvas(on_tracks))

                d.execute_async_script("""
                  const done = arguments[0], image = document.getElementById('bitmap-image');
                  const settle = () => setTimeout(done, 50);
                  if (image.complete) settle(); else image.addEventListener('load', settle);""")
                fitted = d.execute_script("""
                  const image = document.getElementById('bitmap-image');
                  const marks = document.getElementById('bitmap-marks');
                  return [marks.width, marks.height, image.naturalWidth, image.naturalHeight];""")
                w, h, nw, nh = fitted
                self.assertEqual((nw, nh), THIN_MARKS_SIZE)
                s = min(w / nw, h / nh)
                left, top = (w - s * nw) / 2, (h - s * nh) / 2

                def on_bitmap(column, row, columns, rows):
                    return (left + column * s, top + row * s, left + (column + columns) * s, top + (row + rows) * s)
                self.judge_marks("bitmap-marks", self.places_on_canvas(on_bitmap))

    def test_next_place_goes_there_zoomed_in(self):
        d = driver()
        height = THIN_MARKS_SIZE[1]
        page_tests.choose(d, "thin_marks", "1000", "1000", attribute=4)
        fit = wait_drawn(d)
        button = d.find_element(By.ID, "next-place")
        self.assertTrue(button.is_displayed(), "the button shows when there are places")
        visited = set()
        for turn in range(3):
            button.click()
            view = wait_drawn(d)
            self.assertGreater(view["scale"], fit["scale"])
            self.assertIn("place %d of %d" % (turn + 1, len(THIN_MARKS)), d.find_element(By.ID, "place").text)
            # Said where it is on the board in mm, as the cursor reads, at a
            # mil a pixel: X from its column, Y from its lowest row's middle
            # less half a row.
            said = re.search(r"(across|down), (\d+) pixels? at X ([\d.]+) mm, Y (-?[\d.]+) mm "
                             r"\(column (\d+), row (\d+) of the bitmap\)", d.find_element(By.ID, "place").text)
            self.assertIsNotNone(said, d.find_element(By.ID, "place").text)
            direction, length, x_mm, y_mm, said_column, said_row = said.groups()
            rows_down = int(length) if direction == "down" else 1
            self.assertAlmostEqual(float(x_mm), int(said_column) * 0.0254, places=3)
            self.assertAlmostEqual(float(y_mm), (height - int(said_row) - rows_down - 0.5) * 0.0254, places=3)
            # The canvas's middle is on one of the places.
            x = (view["width"] / 2 - view["originX"]) / view["scale"]
            y = (view["originY"] - view["height"] / 2) / view["scale"]
            column, k = math.floor(x), math.floor(y + 0.5)
            row = height - 1 - k
            hits = [p for p in THIN_MARKS if
                    (p[1] == "across" and p[3] == row and p[2] <= column < p[2] + p[4]) or
                    (p[1] == "down" and p[2] == column and p[3] <= row < p[3] + p[4])]
            self.assertTrue(hits, "the middle (%.1f, %.1f) mils is on no place" % (x, y))
            visited.add((column, row))
        self.assertEqual(len(visited), 3, "each press goes to another place")
