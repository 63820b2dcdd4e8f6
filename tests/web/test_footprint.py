"""The page's KiCad footprint against quillet-footprint, byte for byte:
window.quillet.footprint, and the download the page offers with the
command line it shows; withdrawn as soon as anything changes. Run as part
of test_page.py, whose browser and bitmaps it uses."""
import base64
import glob
import os
import shlex
import tempfile
import time
import unittest

import __main__ as page_tests  # test_page.py, which runs these tests
from quillet_web import PAGE_HELPERS, run_native

from selenium.webdriver.common.by import By


def native_footprint(args, bitmap):
    """quillet-footprint on the command line, in an empty folder."""
    return run_native(page_tests.OPTIONS.footprint_program, args, bitmap, "")


def footprint_in_page(driver, bitmap, options):
    result = driver.execute_async_script(PAGE_HELPERS + """
  const [bitmap, options, done] = arguments;
  quillet.footprint(fromBase64(bitmap), options)
    .then((r) => done({status: r.status, stderr: r.stderr,
                       footprint: r.footprint === null ? null : toBase64(r.footprint)}))
    .catch((e) => done({error: String(e)}));
""", base64.b64encode(bitmap).decode(), options)
    if "error" in result:
        raise AssertionError("quillet.footprint failed: " + result["error"])
    if result["footprint"] is not None:
        result["footprint"] = base64.b64decode(result["footprint"])
    return result


def page_footprint(driver):
    encoded = driver.execute_script(PAGE_HELPERS + """
  const footprint = quillet.test.footprint();
  return footprint ? toBase64(footprint) : null;""")
    return None if encoded is None else base64.b64decode(encoded)


class Footprint(unittest.TestCase):
    def setUp(self):
        page_tests.open_page(page_tests.BROWSER.driver)

    def test_quillet_footprint_call_gives_the_programs_bytes(self):
        d = page_tests.BROWSER.driver
        cases = [
            ("letter_f", {"xDpi": "100", "yDpi": "100"}, []),
            ("letter_f", {"xDpi": "254", "yDpi": "127.5", "attribute": 3, "layer": 6, "mask": True}, ["--mask"]),
            ("ring", {"xDpi": "300", "yDpi": "300", "attribute": 5, "layer": 1, "mask": True, "name": "Ring logo"},
             ["--mask", "--name=Ring logo"]),
            ("lettering", {"xDpi": "600", "yDpi": "600", "attribute": 4, "layer": 7}, []),
        ]
        for name, options, extra in cases:
            with self.subTest(bitmap=name, options=options):
                bitmap = page_tests.bitmap(name)
                args = ["in.bmp", "footprint.kicad_mod", options["xDpi"], options["yDpi"],
                        str(options.get("attribute", 0)), str(options.get("layer", 1))] + extra
                native = native_footprint(args, bitmap)
                self.assertEqual(native["status"], 0, native["stderr"])
                in_page = footprint_in_page(d, bitmap, options)
                self.assertEqual(in_page["status"], 0, in_page["stderr"])
                self.assertEqual(in_page["footprint"], native["pcb"])
                self.assertTrue(in_page["footprint"].startswith(b"(footprint "))
        # A refusal: its status and message, and no footprint.
        refused = footprint_in_page(d, page_tests.bitmap("letter_f"), {"xDpi": "100", "yDpi": "100", "layer": 12})
        native = native_footprint(["in.bmp", "footprint.kicad_mod", "100", "100", "0", "12"],
                                  page_tests.bitmap("letter_f"))
        self.assertEqual((refused["status"], refused["stderr"], refused["footprint"]),
                         (native["status"], native["stderr"], None))
        self.assertIn("keep-out", refused["stderr"])

    def test_the_page_offers_the_footprint_of_its_command_line(self):
        d = page_tests.BROWSER.driver
        with tempfile.TemporaryDirectory(prefix="quillet-footprint-") as folder:
            d.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
            mask = d.find_element(By.ID, "open-mask")
            if not mask.is_selected():
                mask.click()
            page_tests.choose(d, "lettering", "300", "300", attribute=2, layer="6")
            link = d.find_element(By.ID, "download-footprint")
            self.assertTrue(link.is_displayed())
            self.assertEqual(link.text, "Download lettering.kicad_mod (KiCad footprint)")
            command = d.find_element(By.ID, "footprint-command").text
            self.assertEqual(command, "quillet-footprint lettering.bmp lettering.kicad_mod 300 300 2 6 --mask")
            words = shlex.split(command)
            native = native_footprint(words[1:], page_tests.bitmap("lettering"))
            self.assertEqual(native["status"], 0, native["stderr"])
            self.assertEqual(page_footprint(d), native["pcb"])
            self.assertIn(b'(layer "B.Mask")', native["pcb"])
            link.click()
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and not glob.glob(os.path.join(folder, "*.kicad_mod")):
                time.sleep(0.1)
            with open(os.path.join(folder, "lettering.kicad_mod"), "rb") as f:
                self.assertEqual(f.read(), native["pcb"])

            # Never stale: any change withdraws it at once (its command line
            # stays in sight, as the conversion's does, until the new
            # result), and the mask choice is one.
            before = page_tests.runs_finished(d)
            mask.click()
            self.assertFalse(link.is_displayed())
            self.assertIsNone(link.get_attribute("href"))
            self.assertIsNone(page_footprint(d))
            page_tests.wait_until_done(d, before)
            self.assertEqual(d.find_element(By.ID, "footprint-command").text,
                             "quillet-footprint lettering.bmp lettering.kicad_mod 300 300 2 6")
            self.assertNotIn(b"Mask", page_footprint(d))

    def test_a_layer_without_a_footprint_says_why(self):
        d = page_tests.BROWSER.driver
        page_tests.choose(d, "letter_f", "1000", "1000", layer="13")
        self.assertTrue(d.find_element(By.ID, "download").is_displayed())  # the PCB file is there
        self.assertFalse(d.find_element(By.ID, "download-footprint").is_displayed())
        self.assertTrue(d.find_element(By.ID, "open-mask").get_property("disabled"))
        note = d.find_element(By.ID, "footprint-note").text
        self.assertEqual(note, "No KiCad footprint: layer 13 is multilayer; for copper on both sides make two "
                               "footprints, with layers 1 and 6")
