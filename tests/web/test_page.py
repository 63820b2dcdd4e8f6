"""The page quillet.html in headless Chromium, against the native program.

  /usr/bin/python3 tests/web/test_page.py --page build-web/quillet.html \
      --program build/cli/quillet --bitmaps build/tests/web/web_test_bitmaps \
      [--screenshot docs/quillet-in-the-browser.png]
"""
import argparse
import base64
import functools
import http.server
import os
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from browser import Browser  # noqa: E402
from picture_judge import judge  # noqa: E402
from program_run import run_piped, shell_status  # noqa: E402
from quillet_web import PAGE_HELPERS, page_pcb, read_rows, run_in_page, run_native  # noqa: E402
import test_decoding  # noqa: E402
import test_form  # noqa: E402
import test_picture  # noqa: E402
import test_picture_program  # noqa: E402
from test_decoding import Decoding  # noqa: E402,F401  (run with the tests here)
from test_form import Form  # noqa: E402,F401
from test_picture import PictureRule  # noqa: E402,F401
from test_picture_program import PictureProgram  # noqa: E402,F401  (run with the tests here)
from test_download import Download  # noqa: E402,F401  (run with the tests here)
from test_footprint import Footprint  # noqa: E402,F401  (run with the tests here)
from test_findings import Findings  # noqa: E402,F401  (run with the tests here)
from test_fab import BoardMakers  # noqa: E402,F401  (run with the tests here)
from test_preview import Marks, Preview  # noqa: E402,F401  (run with the tests here)

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

OPTIONS = None
BITMAPS = None  # folder of the test bitmaps
BROWSER = None
QUESTION = "Use default resolution(1000 X 1000) ?(Y/N)"


def bitmap(name):
    with open(os.path.join(BITMAPS, name + ".bmp"), "rb") as f:
        return f.read()


def page_url():
    return "file://" + os.path.abspath(OPTIONS.page)


def open_page(driver, url=None):
    driver.get(url or page_url())
    WebDriverWait(driver, 30).until(lambda d: d.execute_script("return !!window.quillet"))


# The table: bitmap, arguments after the two file names, piped input.
F = "letter_f"
CASES = (
    [(F, ["1000", "1000", str(a)], "") for a in range(8)] +
    [(F, ["1000", "1000", "4", str(layer)], "") for layer in ("1", "2", "6", "7", "11", "13", "0", "14", "abc")] +
    [
        (F, ["1000", "1000", "0", "1", "0.25"], ""),
        (F, ["300", "300", "3", "6", "-0.5"], ""),
        (F, ["1000", "1000", "0", "1", "1"], ""),
        (F, ["1000", "1000", "0", "1", "2"], ""),          # warned and ignored
        (F, ["300.5", "2.54"], ""),
        (F, ["72.27", "72"], ""),                           # refused
        (F, ["600dpi", "1e3", "9"], ""),
        (F, [], "300\n150.25\n"),                           # both prompts
        (F, ["300"], "250\n"),                              # the Y prompt only
        (F, ["0", "1000"], "Y"),                            # the default question
        (F, ["-5", "1000"], "N"),
        (F, ["0", "0"], ""),                                # end of input at the question
        ("letter_f_top_down", ["1000", "1000", "0"], ""),
        ("letter_f_top_down", ["500", "250", "5", "3", "0.1"], ""),
        ("letter_f_124", ["1000", "1000", "6"], ""),
        ("lettering", ["300", "300", "4", "1", "-0.125"], ""),
        ("ring", ["254", "127.5", "2", "8"], ""),
        ("checkerboard", ["1000", "1000", "1"], ""),
        ("eight_bits", ["1000", "1000"], ""),
        ("compressed", ["1000", "1000"], ""),
        ("truncated", ["1000", "1000"], ""),
        ("text", ["1000", "1000"], ""),
    ]
)


class ProgramFace(unittest.TestCase):
    """quillet.run gives what the native program gives."""

    def assertSameRun(self, args, bmp, input_text):
        native = run_native(OPTIONS.program, args, bmp, input_text)
        page = run_in_page(BROWSER.driver, args, bmp, input_text)
        for key in ("status", "stdout", "stderr"):
            self.assertEqual(page[key], native[key], key)
        self.assertEqual(page["pcb"] is None, native["pcb"] is None, "pcb written or not")
        if native["pcb"] is not None:
            self.assertEqual(len(page["pcb"]), len(native["pcb"]), "pcb length")
            self.assertTrue(page["pcb"] == native["pcb"], "pcb bytes differ")
        return native

    def test_table(self):
        made = 0
        for name, rest, input_text in CASES:
            with self.subTest(bitmap=name, args=rest, input=input_text):
                native = self.assertSameRun([name + ".bmp", name + ".pcb"] + rest, bitmap(name), input_text)
                made += native["status"] == 0 and bool(native["pcb"])
        self.assertGreater(made, 20, "most of the table converts")

    def test_without_files(self):
        for args, bmp in (([], None), (["a.bmp"], None), (["missing.bmp", "out.pcb", "1000", "1000"], None),
                          (["same.bmp", "same.bmp", "1000", "1000"], bitmap(F)),
                          (["in/deep/f.bmp", "f.pcb", "1000", "1000"], bitmap(F))):
            with self.subTest(args=args):
                self.assertSameRun(args, bmp, "")

    def test_the_file_in_a_buffer_of_its_size(self):
        args = ["ring.bmp", "ring.pcb", "300", "300"]
        got = BROWSER.driver.execute_async_script(PAGE_HELPERS + """
          const [args, bitmap, done] = arguments;
          quillet.run(args, fromBase64(bitmap), '')
            .then((r) => done([r.pcb.length, r.pcb.byteOffset, r.pcb.buffer.byteLength]))
            .catch((e) => done(String(e)));""", args, base64.b64encode(bitmap("ring")).decode())
        size = len(run_native(OPTIONS.program, args, bitmap("ring"), "")["pcb"])
        self.assertEqual(got, [size, 0, size])

    def test_notes_as_records(self):
        # The records' texts are the native program's notes, line by line,
        # each with its kind and control; a row note advises whole-mil rows.
        args = ["letter_f.bmp", "letter_f.pcb", "300", "300", "0", "1"]
        got = BROWSER.driver.execute_async_script(PAGE_HELPERS + """
          const [args, bitmap, done] = arguments;
          quillet.run(args, fromBase64(bitmap), '').then((r) => done(r.notes)).catch((e) => done(String(e)));""",
            args, base64.b64encode(bitmap(F)).decode())
        native = run_native(OPTIONS.program, args, bitmap(F), "")
        self.assertEqual([n["text"] for n in got], native["stderr"].splitlines())
        rows = [n for n in got if n["kind"] == "row-height"]
        self.assertEqual(len(rows), 1, got)
        self.assertEqual(rows[0]["control"], "y-resolution")
        self.assertEqual(rows[0]["resolutions"], ["200"])

    def test_a_program_the_engine_does_not_have(self):
        got = BROWSER.driver.execute_async_script("""
          const done = arguments[0];
          quillet.run(['a.bmp', 'a.pcb'], null, '', { program: 'quillet-nothing' })
            .then((r) => done([r.status, r.stdout, r.stderr, r.pcb]))
            .catch((e) => done(String(e)));""")
        self.assertEqual(got, [1, "", "The engine has no program named 'quillet-nothing'.\n", None])

    def test_fresh_program_per_run(self):
        # The layer and ratio are process-wide in the program: a run after
        # one with layer 13 and a ratio must not inherit them.
        args = ["f.bmp", "f.pcb", "1000", "1000", "4"]
        self.assertSameRun(args + ["13", "0.5"], bitmap(F), "")
        self.assertSameRun(args, bitmap(F), "")


def runs_finished(driver):
    return driver.execute_script("return quillet.test.runs()")


def wait_until_done(driver, runs_before, timeout=120):
    """Waits for the conversion started after `runs_before` were finished."""
    WebDriverWait(driver, timeout).until(
        lambda d: d.execute_script("return quillet.test.settled() && quillet.test.runs() > arguments[0]", runs_before))


def choose(driver, name, x=None, y=None, attribute=0, layer="1", skew="0", rows=None):
    """Sets the fields, then picks the file (which converts it)."""
    d = driver
    ids = {"upside-down": 1, "left-right": 2, "draw-ones": 4}
    for element, bit in ids.items():
        box = d.find_element(By.ID, element)
        if box.is_selected() != bool(attribute & bit):
            box.click()
    d.execute_script("document.getElementById('layer').value = arguments[0];"
                     "document.getElementById('skew').value = arguments[1];", layer, skew)
    before = runs_finished(d)
    # Emptied first: picking the file that is already picked changes nothing.
    d.execute_script("document.getElementById('file').value = ''")
    d.find_element(By.ID, "file").send_keys(os.path.join(BITMAPS, name + ".bmp"))
    wait_until_done(d, before)
    if x is not None:
        set_resolution(d, x, y)


def set_resolution(driver, x, y):
    driver.execute_script("document.getElementById('x-res').value = arguments[0];"
                          "document.getElementById('y-res').value = arguments[1];", x, y)
    before = runs_finished(driver)
    driver.find_element(By.ID, "convert").click()
    wait_until_done(driver, before)


def status_text(driver):
    return driver.find_element(By.ID, "status").text


def download_offered(driver):
    return driver.find_element(By.ID, "download").is_displayed()


class Page(unittest.TestCase):
    def setUp(self):
        open_page(BROWSER.driver)

    def test_prefilled_from_pixels_per_metre(self):
        d = BROWSER.driver
        choose(d, F)  # 3780 pixels per metre, 96.012 dpi
        self.assertEqual(d.find_element(By.ID, "x-res").get_attribute("value"), "96")
        self.assertEqual(d.find_element(By.ID, "y-res").get_attribute("value"), "96")
        self.assertTrue(download_offered(d))
        args = ["letter_f.bmp", "letter_f.pcb", "96", "96", "0", "1", "0"]
        self.assertEqual(page_pcb(d), run_native(OPTIONS.program, args, bitmap(F), "")["pcb"])
        self.assertEqual(d.find_element(By.ID, "download").get_attribute("download"), "letter_f.pcb")

    def test_dropped_file(self):
        d = BROWSER.driver
        before = runs_finished(d)
        d.execute_script(PAGE_HELPERS + """
          const transfer = new DataTransfer();
          transfer.items.add(new File([fromBase64(arguments[0])], 'dropped.bmp', {type: 'image/bmp'}));
          document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
        """, base64.b64encode(bitmap("ring")).decode())
        wait_until_done(d, before)
        self.assertEqual(d.find_element(By.ID, "download").get_attribute("download"), "dropped.pcb")
        args = ["dropped.bmp", "dropped.pcb", "96", "96", "0", "1", "0"]
        self.assertEqual(page_pcb(d), run_native(OPTIONS.program, args, bitmap("ring"), "")["pcb"])

    def test_settings_reach_the_program(self):
        d = BROWSER.driver
        choose(d, "lettering", attribute=5, layer="7", skew="0.125")
        set_resolution(d, "300.5", "150")
        args = ["lettering.bmp", "lettering.pcb", "300.5", "150", "5", "7", "0.125"]
        native = run_native(OPTIONS.program, args, bitmap("lettering"), "")
        self.assertEqual(page_pcb(d), native["pcb"])
        self.assertIn("File was converted successfully!", d.find_element(By.ID, "console").text)
        self.assertIn("Physical Size(inches)", d.find_element(By.ID, "console").text)
        facts = d.find_element(By.ID, "facts").text
        self.assertIn("%d records" % native["pcb"].count(b"FT\r\n"), facts)
        self.assertIn("%d bytes" % len(native["pcb"]), facts)
        self.assertIn(" mm)", facts)
        # The 1 bits are white here: the program notes that the copper is
        # the lighter colour, and the page shows the note.
        self.assertIn("Note:", native["stderr"])
        shown = [e.text for e in d.find_elements(By.CSS_SELECTOR, "#notes .note-text")]
        self.assertEqual("\n".join(shown).strip(), native["stderr"].strip())

    def test_bad_bitmaps(self):
        d = BROWSER.driver
        for name in ("eight_bits", "compressed", "truncated", "text"):
            with self.subTest(bitmap=name):
                choose(d, name, "1000", "1000")
                native = run_native(OPTIONS.program, [name + ".bmp", name + ".pcb", "1000", "1000", "0", "1", "0"],
                                    bitmap(name), "")
                self.assertNotEqual(native["status"], 0)
                message = [line for line in native["stdout"].replace("\a", "").split("\n") if line.strip()][-1]
                self.assertIn(message.strip(), status_text(d))
                self.assertIn(message.strip(), d.find_element(By.ID, "console").text)
                self.assertFalse(download_offered(d))
                self.assertIsNone(page_pcb(d))

    def test_default_question_both_ways(self):
        d = BROWSER.driver
        for key in ("Y", "N"):
            with self.subTest(answer=key):
                choose(d, F)
                set_resolution(d, "0", "300")
                question = d.find_element(By.ID, "question")
                self.assertTrue(question.is_displayed())
                self.assertIn(QUESTION, question.text)
                self.assertIn("WARNING: Resolution(0 X 300) out of range!", question.text)
                self.assertFalse(download_offered(d))
                # The command line of the run before is not shown meanwhile.
                self.assertFalse(d.find_element(By.ID, "command-line").is_displayed())
                before = runs_finished(d)
                d.find_element(By.ID, "answer-yes" if key == "Y" else "answer-no").click()
                wait_until_done(d, before)
                self.assertFalse(question.is_displayed())
                args = ["letter_f.bmp", "letter_f.pcb", "0", "300", "0", "1", "0"]
                native = run_native(OPTIONS.program, args, bitmap(F), key)
                if key == "Y":
                    self.assertEqual(native["status"], 0)
                    self.assertTrue(download_offered(d))
                    self.assertEqual(page_pcb(d), native["pcb"])
                else:
                    self.assertEqual(native["status"], 1)
                    self.assertFalse(download_offered(d))
                    self.assertIn("exit status 1", status_text(d))

    def test_picture_shows_the_copper(self):
        d = BROWSER.driver
        for name, attribute, dpi in (("lettering", 0, "100"), ("lettering", 1, "50"),
                                     ("ring", 6, "40"), ("checkerboard", 3, "100")):
            with self.subTest(bitmap=name, attribute=attribute):
                choose(d, name, dpi, dpi, attribute=attribute)
                WebDriverWait(d, 60).until(lambda d: d.execute_script("return quillet.test.preview.view().done"))
                view = d.execute_script("return quillet.test.preview.view()")
                mask = d.execute_script("""
                  const c = document.getElementById('tracks');
                  const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
                  let mask = '';
                  for (let i = 0; i < data.length; i += 4) mask += data[i] > 118 ? '1' : '0';
                  return mask;""")
                result = judge(read_rows(os.path.join(BITMAPS, name + ".rows")), attribute,
                               float(dpi), float(dpi), view, mask)
                self.assertGreater(result["copper"], 2000, "copper compared")
                self.assertGreater(result["compared"] - result["copper"], 2000, "clear board compared")
                self.assertEqual(result["mismatches"], 0, result["first"])

    def test_zoom_shows_a_one_mil_slit(self):
        d = BROWSER.driver
        # At 1000 dpi a pixel is one mil: the checkerboard's cells of three
        # mils, zoomed in far enough, are tens of canvas pixels.
        choose(d, "checkerboard", "1000", "1000")
        for _ in range(5):
            d.find_element(By.ID, "zoom-in").click()
        WebDriverWait(d, 30).until(lambda d: d.execute_script("return quillet.test.preview.view().done"))
        self.assertGreater(d.execute_script("return quillet.test.preview.view().scale"), 10)

    def test_output_the_page_cannot_hold(self):
        d = BROWSER.driver
        d.execute_script("quillet.outputLimit = 1000")
        choose(d, "lettering", "300", "300")
        self.assertIn("larger than this page can hold", status_text(d))
        self.assertFalse(download_offered(d))
        self.assertIsNone(page_pcb(d))

    def test_large_conversion_keeps_the_page_responsive(self):
        d = BROWSER.driver
        before = runs_finished(d)
        d.find_element(By.ID, "file").send_keys(os.path.join(BITMAPS, "noise.bmp"))
        slowest = 0
        deadline = time.monotonic() + 300
        while time.monotonic() < deadline:
            started = time.monotonic()
            runs, drawn = d.execute_script("return [quillet.test.runs(), quillet.test.preview.view().done]")
            slowest = max(slowest, time.monotonic() - started)
            if runs > before and drawn:
                break
            time.sleep(0.05)
        self.assertLess(slowest, 2.0, "the page answered within two seconds throughout")
        self.assertGreaterEqual(d.execute_script("return quillet.test.progressMessages()"), 1)
        self.assertTrue(download_offered(d))
        pcb = page_pcb(d)
        self.assertGreater(len(pcb), 50_000_000)
        self.assertIn("%d records" % pcb.count(b"FT\r\n"), d.find_element(By.ID, "facts").text)
        # Drawn at the canvas's own size, whatever the board's.
        view = d.execute_script("return quillet.test.preview.view()")
        self.assertLessEqual(view["width"] * view["height"], 4_000_000)

    def test_from_a_static_server(self):
        folder = os.path.dirname(os.path.abspath(OPTIONS.page))
        handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            d = BROWSER.driver
            open_page(d, "http://127.0.0.1:%d/%s" % (server.server_port, os.path.basename(OPTIONS.page)))
            choose(d, F, "1000", "1000")
            self.assertTrue(download_offered(d))
            # Nothing but the page itself was fetched.
            self.assertEqual(d.execute_script("return performance.getEntriesByType('resource').length"), 0)
        finally:
            server.shutdown()

    def test_scripts_run_without_unsafe_eval(self):
        # The engine's wasm needs 'wasm-unsafe-eval' alone; nothing of the
        # page compiles text (every test here runs under this policy).
        d = BROWSER.driver
        policy = d.execute_script(
            "return document.querySelector('meta[http-equiv=Content-Security-Policy]').content")
        self.assertIn("'wasm-unsafe-eval'", policy)
        self.assertNotIn(" 'unsafe-eval'", policy)
        choose(d, "ring", "100", "100")
        self.assertTrue(download_offered(d))

    def test_file_page_fetches_nothing(self):
        d = BROWSER.driver
        choose(d, "ring", "100", "100")
        self.assertTrue(download_offered(d))
        self.assertEqual(d.execute_script("return location.protocol"), "file:")
        self.assertEqual(d.execute_script("return performance.getEntriesByType('resource').length"), 0)


def screenshot(path):
    test_form.screenshots(path)


def main():
    global OPTIONS, BITMAPS, BROWSER
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--bitmaps", required=True, help="the web_test_bitmaps tool")
    parser.add_argument("--picture-program", help="quillet-picture; by default beside --program")
    parser.add_argument("--screenshot")
    OPTIONS, rest = parser.parse_known_args()
    OPTIONS.program = os.path.abspath(OPTIONS.program)
    OPTIONS.picture_program = os.path.abspath(
        OPTIONS.picture_program or os.path.join(os.path.dirname(OPTIONS.program), "quillet-picture"))
    OPTIONS.footprint_program = os.path.join(os.path.dirname(OPTIONS.program), "quillet-footprint")
    with tempfile.TemporaryDirectory(prefix="quillet-web-bitmaps-") as folder:
        made = run_piped([OPTIONS.bitmaps, folder])
        if shell_status(made) != 0:
            sys.exit("%s failed: %s" % (OPTIONS.bitmaps, made))
        BITMAPS = folder
        test_form.PAGE = test_picture.PAGE = test_picture_program.PAGE = test_decoding.PAGE = sys.modules[__name__]
        with Browser() as BROWSER:
            if OPTIONS.screenshot:
                screenshot(OPTIONS.screenshot)
                return 0
            program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
            return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
