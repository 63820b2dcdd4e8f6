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


# tests/web/test_bitmaps.cpp's thin_lines, 13 x 10 pixels, worked by hand
# with the disc of 5 pixels (5 mils at 1000 dpi), as in
# tests/fab_measure_test.cpp: kind, direction, column and row of the
# leftmost pixel of the place's top row as a viewer shows it, its width.
THIN_LINES = sorted(
    [("feature", "across", 1, 1, 4),   # the block: its hole leaves arms of 2 and 3
     ("feature", "across", 10, 1, 2),  # the line
     ("gap", "across", 8, 1, 2),       # between block and line
     ("gap", "down", 3, 4, 1)],        # the hole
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
        # Every place kept starts on a pixel of its kind, the leftmost of
        # its top row, and is narrower than the minimum; none twice.
        rows = read_rows(os.path.join(page_tests.BITMAPS, "noise.rows"))
        got = run_findings(["noise.bmp", "noise.pcb", "1000", "1000", "4", "1"], page_tests.bitmap("noise"))
        self.assertEqual(got.get("status"), 0, got)
        places = got["findings"]
        self.assertEqual(len(places), 10000)
        self.assertEqual(len({key(p) for p in places}), 10000)
        for p in places:
            feature = p["kind"] == "feature"
            self.assertTrue(1 <= p["length"] < 5, p)
            self.assertEqual(rows[p["row"]][p["column"]] == "#", feature, p)
