"""The Download link hands over the PCB file the page shows, byte for byte:
the page makes the file's Blob only when the link is followed. Run as part
of test_page.py, whose browser and bitmaps it uses."""
import glob
import os
import tempfile
import time
import unittest

import __main__ as page_tests  # test_page.py, which runs these tests
from quillet_web import run_native


class Download(unittest.TestCase):
    def test_the_link_gives_the_file(self):
        d = page_tests.BROWSER.driver
        with tempfile.TemporaryDirectory(prefix="quillet-download-") as folder:
            d.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
            page_tests.open_page(d)
            page_tests.choose(d, "lettering", "300", "300")
            d.find_element("id", "download").click()
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and not glob.glob(os.path.join(folder, "*.pcb")):
                time.sleep(0.1)
            with open(os.path.join(folder, "lettering.pcb"), "rb") as f:
                downloaded = f.read()
        native = run_native(page_tests.OPTIONS.program,
                            ["lettering.bmp", "lettering.pcb", "300", "300", "0", "1", "0"],
                            page_tests.bitmap("lettering"), "")
        self.assertEqual(downloaded, native["pcb"])
        self.assertEqual(d.execute_script("return location.hash"), "", "the page stays where it is")
