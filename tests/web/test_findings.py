"""The places below the board makers' minimum in quillet.run's result, as
the program's WebAssembly build hands them to the page. Run as part of
test_page.py, whose browser and bitmaps it uses."""
import base64
import os
import unittest

import __main__ as page_tests  # test_page.py, which runs these tests
from quillet_web import PAGE_HELPERS, read_rows


def run_findings(args, bmp):
    """quillet.run in the page: its status and its findings."""
    return page_tests.BROWSER.driver.execute_async_script(PAGE_HELPERS + """
      const [args, bitmap, done] = arguments;
      quillet.run(args, fromBase64(bitmap), '')
        .then((r) => done({status: r.status, findings: r.findings}))
        .catch((e) => done({error: String(e)}));""", args, base64.b64encode(bmp).decode())


def key(place):
    return (place["row"], place["column"], place["direction"], place["kind"], place["length"])


# tests/web/test_bitmaps.cpp's thin_lines, 13 x 10 pixels, worked by hand:
# column, row of the first pixel (leftmost, topmost) as a viewer shows it.
THIN_LINES = sorted(
    [("feature", "across", 1, 4, 2), ("gap", "across", 3, 4, 2), ("feature", "across", 5, 4, 3),  # the hole's row
     ("feature", "down", 3, 1, 3), ("gap", "down", 3, 4, 1), ("feature", "down", 3, 5, 3),      # above, in, below
     ("feature", "down", 4, 1, 3), ("gap", "down", 4, 4, 1), ("feature", "down", 4, 5, 3),
     ("feature", "across", 9, 8, 2),   # the line's last row
     ("feature", "down", 9, 8, 1)] +   # which leaves column 9 a pixel tall
    [("gap", "across", 8, row, 2) for row in range(1, 8)] +       # between block and line
    [("feature", "across", 10, row, 2) for row in range(1, 8)],   # the line
    key=lambda p: (p[3], p[2], p[1], p[0], p[4]))


class Findings(unittest.TestCase):
    def setUp(self):
        page_tests.open_page(page_tests.BROWSER.driver)

    def test_places_of_thin_lines_and_gaps(self):
        # Mirrored either way and stored either way, the places stay where
        # the picture shows them.
        for name in ("thin_lines", "thin_lines_top_down"):
            for attribute in ("4", "5", "6", "7"):
                with self.subTest(bitmap=name, attribute=attribute):
                    got = run_findings([name + ".bmp", name + ".pcb", "1000", "1000", attribute, "1"],
                                       page_tests.bitmap(name))
                    self.assertEqual(got.get("status"), 0, got)
                    places = sorted(got["findings"], key=key)
                    self.assertEqual([(p["kind"], p["direction"], p["column"], p["row"], p["length"])
                                      for p in places], THIN_LINES)
                    self.assertEqual(set(places[0]), {"kind", "direction", "column", "row", "length"})

    def test_none_without_a_measurement_or_below_the_minimum(self):
        for name, rest in (("thin_lines", ["1000", "1000", "4", "11"]),  # the outline: no minimum
                           ("thin_lines", ["100", "100", "4", "1"]),     # 10 mils a pixel
                           ("compressed", ["1000", "1000"])):            # not converted
            with self.subTest(bitmap=name, args=rest):
                got = run_findings([name + ".bmp", name + ".pcb"] + rest, page_tests.bitmap(name))
                self.assertEqual(got["findings"], [])

    def test_the_first_ten_thousand_places_of_noise(self):
        # Every place kept is a run of its kind and length on the picture,
        # with its ends where the run ends; none twice.
        rows = read_rows(os.path.join(page_tests.BITMAPS, "noise.rows"))
        got = run_findings(["noise.bmp", "noise.pcb", "1000", "1000", "4", "1"], page_tests.bitmap("noise"))
        self.assertEqual(got.get("status"), 0, got)
        places = got["findings"]
        self.assertEqual(len(places), 10000)
        self.assertEqual(len({key(p) for p in places}), 10000)
        height, width = len(rows), len(rows[0])
        for p in places:
            across = p["direction"] == "across"
            step = (lambda k: (p["column"] + k, p["row"])) if across else (lambda k: (p["column"], p["row"] + k))
            size = width if across else height

            def drawn(k):
                x, y = step(k)
                return rows[y][x] == "#"

            start = p["column"] if across else p["row"]
            feature = p["kind"] == "feature"
            self.assertTrue(1 <= p["length"] < 5, p)
            self.assertTrue(all(drawn(k) == feature for k in range(p["length"])), p)
            before_ok = start == 0 if feature else False
            after_ok = start + p["length"] == size if feature else False
            self.assertTrue(before_ok or (start > 0 and drawn(-1) != feature), p)
            self.assertTrue(after_ok or (start + p["length"] < size and drawn(p["length"]) != feature), p)
