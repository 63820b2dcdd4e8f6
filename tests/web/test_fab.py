"""The board maker's verdict on the page: window.quillet.fabs, the verdict
of quillet.run with {fab}, and the board maker chosen in the form, each
against the native quillet-check on the same bitmap. Run as part of
test_page.py, whose browser and bitmaps it uses."""
import base64
import os
import re
import unittest

import __main__ as page_tests  # test_page.py, which runs these tests
from quillet_web import PAGE_HELPERS, run_native

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select


def check_program():
    return os.path.join(os.path.dirname(os.path.abspath(page_tests.OPTIONS.program)), "quillet-check")


def native_verdict(name, fab, rest):
    """quillet-check on the bitmap: its status and what it says."""
    done = run_native(check_program(), [name + ".bmp"] + rest + ["--fab", fab], page_tests.bitmap(name), "")
    return done["status"], done["stderr"]


def run_with_fab(driver, args, name, fab):
    return driver.execute_async_script(PAGE_HELPERS + """
      const [args, bitmap, fab, done] = arguments;
      quillet.run(args, fromBase64(bitmap), '', {fab})
        .then((r) => done({status: r.status, verdict: r.verdict, findings: r.findings}))
        .catch((e) => done({error: String(e)}));""", args, base64.b64encode(page_tests.bitmap(name)).decode(), fab)


class BoardMakers(unittest.TestCase):
    def setUp(self):
        page_tests.open_page(page_tests.BROWSER.driver)

    def test_the_makers_the_program_knows(self):
        d = page_tests.BROWSER.driver
        d.execute_async_script("""const done = arguments[0];
          const wait = () => quillet.fabs.length ? done() : setTimeout(wait, 20); wait();""")
        fabs = d.execute_script("return quillet.fabs")
        self.assertEqual([f["id"] for f in fabs], ["generic", "jlcpcb", "pcbway", "oshpark", "aisler", "eurocircuits"])
        by_id = {f["id"]: f for f in fabs}
        self.assertEqual(by_id["oshpark"]["name"], "OSH Park")
        self.assertEqual(by_id["generic"]["copper"], {"line": 0.127, "gap": 0.127})
        self.assertEqual(by_id["aisler"]["silkscreen"]["coverage"], 0.25)
        self.assertEqual(by_id["eurocircuits"]["silkscreen"]["line"], 0.1)
        # The form offers them all, generic first and chosen.
        choice = Select(d.find_element(By.ID, "fab"))
        self.assertEqual([o.get_attribute("value") for o in choice.options], [f["id"] for f in fabs])
        self.assertEqual(choice.first_selected_option.get_attribute("value"), "generic")

    def test_the_verdict_of_a_run_is_quillet_checks(self):
        d = page_tests.BROWSER.driver
        # thin_lines at 1000 dpi keeps no maker's copper rules; the block
        # keeps them all; on silkscreen OSH Park sets no width.
        for name, rest, fab in (("thin_lines", ["1000", "1000", "4", "1"], "oshpark"),
                                ("thin_lines", ["1000", "1000", "4", "1"], "generic"),
                                ("thin_lines", ["1000", "1000", "4", "7"], "oshpark"),
                                ("block", ["1000", "1000", "4", "1"], "jlcpcb")):
            with self.subTest(bitmap=name, args=rest, fab=fab):
                got = run_with_fab(d, [name + ".bmp", name + ".pcb"] + rest, name, fab)
                self.assertEqual(got.get("status"), 0, got)
                status, said = native_verdict(name, fab, rest)
                verdict = got["verdict"]
                self.assertEqual(verdict["fab"], fab)
                self.assertEqual(verdict["passes"], status == 0)
                self.assertEqual(verdict["text"], said)
                lines = [r for r in verdict["rules"] if r["kind"] == "line"]
                for rule in verdict["rules"]:
                    if rule["kind"] == "coverage":
                        continue
                    self.assertEqual(rule["placeCount"] > 0, rule["narrowestMm"] is not None, rule)
                    self.assertEqual(len(rule["places"]), rule["placeCount"], rule)
                    for place in rule["places"]:
                        self.assertLess(place["widthMm"], rule["minimumMm"], place)
                if name == "thin_lines" and rest[3] == "1":
                    self.assertEqual(lines[0]["minimumMm"], 0.152 if fab == "oshpark" else 0.127)
                    self.assertEqual(lines[0]["placeCount"], 2)
        # Without a maker, no verdict; an unknown one has none either.
        got = d.execute_async_script(PAGE_HELPERS + """
          const [bitmap, done] = arguments;
          Promise.all([quillet.run(['b.bmp', 'b.pcb', '1000', '1000'], fromBase64(bitmap), ''),
                       quillet.run(['b.bmp', 'b.pcb', '1000', '1000'], fromBase64(bitmap), '', {fab: 'fabco'})])
            .then(([plain, unknown]) => done({plain: 'verdict' in plain, unknown: unknown.verdict}));""",
            base64.b64encode(page_tests.bitmap("block")).decode())
        self.assertEqual(got, {"plain": False, "unknown": None})

    def test_the_maker_chosen_gives_its_verdict_under_the_status(self):
        d = page_tests.BROWSER.driver
        for fab, kind in (("oshpark", "broken"), ("jlcpcb", "broken")):
            with self.subTest(fab=fab):
                Select(d.find_element(By.ID, "fab")).select_by_value(fab)
                page_tests.choose(d, "thin_lines", "1000", "1000", attribute=4)
                shown = d.find_element(By.ID, "verdict")
                self.assertTrue(shown.is_displayed())
                status, said = native_verdict("thin_lines", fab, ["1000", "1000", "4", "1"])
                self.assertEqual(status, 3)
                self.assertEqual(shown.get_attribute("textContent"), said.rstrip("\n"))
                self.assertEqual(shown.get_attribute("class"), kind)
        # A maker that makes it, and a change of maker alone converts again.
        Select(d.find_element(By.ID, "fab")).select_by_value("generic")
        page_tests.choose(d, "block", "1000", "1000", attribute=4)
        shown = d.find_element(By.ID, "verdict")
        self.assertEqual(shown.get_attribute("textContent"),
                         "Generic makes 'block.bmp' on copper: no line under 0.127 mm, no gap under 0.127 mm.")
        self.assertEqual(shown.get_attribute("class"), "")
        before = page_tests.runs_finished(d)
        Select(d.find_element(By.ID, "fab")).select_by_value("oshpark")
        d.find_element(By.ID, "convert").click()
        page_tests.wait_until_done(d, before)
        self.assertTrue(shown.get_attribute("textContent").startswith("OSH Park makes 'block.bmp' on copper"))

    def test_the_marks_follow_the_maker_chosen(self):
        # maker_lines at 1000 dpi: a line of 3 pixels, under every maker's
        # copper minimum, and one of 5 (0.127 mm), which keeps the generic
        # figure and JLCPCB's and is under PCBWay's and OSH Park's. Each is
        # one place, told by the leftmost pixel of its top row and its width.
        d = page_tests.BROWSER.driver
        for fab, lines in (("pcbway", [(1, 3), (12, 5)]), ("jlcpcb", [(1, 3)]),
                           ("oshpark", [(1, 3), (12, 5)]), ("generic", [(1, 3)])):
            with self.subTest(fab=fab):
                Select(d.find_element(By.ID, "fab")).select_by_value(fab)
                page_tests.choose(d, "maker_lines", "1000", "1000", attribute=4)
                status, said = native_verdict("maker_lines", fab, ["1000", "1000", "4", "1"])
                self.assertIn("in %d place" % len(lines), said)
                self.assertEqual(d.execute_script("return quillet.test.preview.places()"), len(lines))
                button = d.find_element(By.ID, "next-place")
                visited = []
                for turn in range(len(lines)):
                    button.click()
                    text = d.find_element(By.ID, "place").text
                    shown = re.search(r"place (\d+) of (\d+): feature across, (\d+) pixels .*"
                                      r"\(column (\d+), row (\d+) of the bitmap\)", text)
                    self.assertIsNotNone(shown, text)
                    number, count, width, column, row = map(int, shown.groups())
                    self.assertEqual((number, count, row), (turn + 1, len(lines), 1), text)
                    visited.append((column, width))
                self.assertEqual(visited, lines)
                # The run's findings are the maker's places too.
                got = run_with_fab(d, ["maker_lines.bmp", "maker_lines.pcb", "1000", "1000", "4", "1"],
                                   "maker_lines", fab)
                self.assertEqual(sorted((p["column"], p["length"]) for p in got["findings"]), lines)
