"""The form of the page as a user meets it: pictures dropped and chosen,
a size typed, live conversion, notes by the status, the layout on a phone
and a desktop, the dark theme and the keyboard. Run by test_page.py, which
sets PAGE."""
import base64
import os
import shlex
import shutil
import tempfile
import time
import unittest

from picture_rule import logo_png, plain_png, reference_bmp
from quillet_web import PAGE_HELPERS, page_pcb, run_native

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

PAGE = None  # the module test_page, with its browser


def driver():
    return PAGE.BROWSER.driver


def viewport(width, height, mobile=False):
    driver().execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                             {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})


def colour_scheme(value):
    driver().execute_cdp_cmd("Emulation.setEmulatedMedia",
                             {"features": [{"name": "prefers-color-scheme", "value": value}]})


def settle(before, timeout=60):
    PAGE.wait_until_done(driver(), before, timeout)


def drop(name, data, type_):
    """Drops a file on the page as a user drags one from a file manager."""
    d = driver()
    before = PAGE.runs_finished(d)
    d.execute_script(PAGE_HELPERS + """
      const transfer = new DataTransfer();
      transfer.items.add(new File([fromBase64(arguments[0])], arguments[1], {type: arguments[2]}));
      document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    """, base64.b64encode(data).decode(), name, type_)
    settle(before)


def choose_path(path, reopen=True):
    """Chooses a file in the file field; `reopen` first does what opening
    the dialog does (a click on the field)."""
    d = driver()
    before = PAGE.runs_finished(d)
    if reopen:
        d.execute_script("document.getElementById('file').dispatchEvent(new Event('click'))")
    d.find_element(By.ID, "file").send_keys(path)
    settle(before)


def page_bmp():
    encoded = driver().execute_script(PAGE_HELPERS + "return quillet.test.bmp() ? toBase64(quillet.test.bmp()) : null;")
    return None if encoded is None else base64.b64decode(encoded)


def status():
    element = driver().find_element(By.ID, "status")
    return element.text, element.get_attribute("class")


def offered(element_id):
    return driver().find_element(By.ID, element_id).is_displayed()


def luminance(css_colour):
    parts = [float(p) for p in css_colour[css_colour.index("(") + 1:-1].split(",")[:3]]
    return (0.2126 * parts[0] + 0.7152 * parts[1] + 0.0722 * parts[2]) / 255


class Form(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quillet-form-")
        PAGE.open_page(driver())

    def tearDown(self):
        driver().execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        driver().execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
        shutil.rmtree(self.folder, ignore_errors=True)

    def write(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_a_logo_to_a_board(self):
        """A PNG logo dropped, "30 mm" typed, a resolution without slits
        picked, both files downloaded, and the command line shown gives the
        same PCB file."""
        d = driver()
        logo = logo_png()
        d.find_element(By.ID, "draw-ones").click()  # for BMPs: a picture's BMP has its drawn pixels as 0
        drop("logo.png", logo, "image/png")
        self.assertFalse(d.find_element(By.ID, "draw-ones").is_enabled())
        self.assertIn("logo.png", d.find_element(By.ID, "file-name").text)
        self.assertEqual(d.execute_script("return document.getElementById('file').files[0].name"), "logo.png")
        before = PAGE.runs_finished(d)
        d.find_element(By.ID, "size").send_keys("30 mm")
        # 300 pixels in 30 mm is 254 dpi; without slits 250 dpi is nearest.
        offers = {b.text.split(" dpi")[0]: b for b in d.find_elements(By.CSS_SELECTOR, "#offers button")}
        self.assertEqual(sorted(offers), sorted(["use 254", "1000", "500", "250", "200"]))
        self.assertIn("30.48 mm × 12.19 mm", offers["250"].text)
        # Clicked, and looked at in the same turn: no stale BMP either.
        self.assertTrue(d.execute_script("arguments[0].click(); return $('download-bmp').hidden", offers["250"]))
        self.assertEqual(d.find_element(By.ID, "x-res").get_attribute("value"), "250")
        self.assertEqual(d.find_element(By.ID, "y-res").get_attribute("value"), "250")
        settle(before)
        text, kind = status()
        self.assertIn("File was converted successfully!", text)

        downloads = os.path.join(self.folder, "downloads")
        os.mkdir(downloads)
        d.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        d.find_element(By.ID, "download").click()
        d.find_element(By.ID, "download-bmp").click()
        wanted = {"logo.pcb", "logo-1bit.bmp"}
        WebDriverWait(d, 30).until(lambda _: set(os.listdir(downloads)) == wanted)
        files = {}
        for name in wanted:
            with open(os.path.join(downloads, name), "rb") as f:
                files[name] = f.read()
        self.assertEqual(files["logo-1bit.bmp"], reference_bmp(logo, 128, False, 250))

        words = shlex.split(d.find_element(By.ID, "command-line").text)
        self.assertEqual(words[:3], ["quillet", "logo-1bit.bmp", "logo.pcb"])
        self.assertEqual(words[3:6], ["250", "250", "0"])
        native = run_native(PAGE.OPTIONS.program, words[1:], files["logo-1bit.bmp"], "")
        self.assertEqual(native["status"], 0)
        self.assertTrue(native["pcb"] == files["logo.pcb"], "the command line gives the same PCB file")
        # Pictures, workers and downloads all stayed in the browser.
        self.assertEqual(d.execute_script("return performance.getEntriesByType('resource').length"), 0)
        # Its thin lines are below what board makers make: said by the status.
        self.assertEqual(kind, "warning")
        notes = native["stderr"].count("Note:")
        self.assertIn("Converted, with %d note%s" % (notes, "" if notes == 1 else "s"), text)

    def test_scaled_to_the_size(self):
        d = driver()
        drop("logo.png", logo_png(), "image/png")
        d.find_element(By.ID, "size").send_keys("30")  # mm without a unit
        d.find_element(By.ID, "rescale").click()
        before = PAGE.runs_finished(d)
        button = [b for b in d.find_elements(By.CSS_SELECTOR, "#offers button") if b.text.startswith("500 dpi")][0]
        # 30 mm at 500 dpi: 590.55 pixels, and the logo's 5 : 2 in height.
        self.assertEqual(button.text, "500 dpi: 591 × 236 px")
        button.click()
        settle(before)
        bmp = page_bmp()
        self.assertEqual(int.from_bytes(bmp[18:22], "little"), 591)
        self.assertEqual(int.from_bytes(bmp[22:26], "little"), 236)
        self.assertIn("591 × 236 pixels", d.find_element(By.ID, "file-name").text)

    def test_svg_at_the_size_typed(self):
        d = driver()
        svg = (b'<svg xmlns="http://www.w3.org/2000/svg" width="20mm" height="10mm">'
               b'<rect width="10mm" height="10mm"/></svg>')
        drop("mark.svg", svg, "image/svg+xml")
        # At its own size and 1000 dpi: 787 x 394 pixels.
        self.assertIn("787 × 394 pixels", d.find_element(By.ID, "file-name").text)
        before = PAGE.runs_finished(d)
        d.find_element(By.ID, "size").send_keys("1 in")
        settle(before)
        self.assertIn("1000 × 500 pixels", d.find_element(By.ID, "file-name").text)
        bmp = page_bmp()
        self.assertEqual(int.from_bytes(bmp[18:22], "little"), 1000)

    def test_a_bmp_the_program_refuses_is_opened_as_a_picture(self):
        # A 56-byte info header: the browser reads it, the program does not.
        d = driver()
        choose_path(os.path.join(PAGE.BITMAPS, "letter_f_56.bmp"))
        self.assertIn("as letter_f_56-1bit.bmp, 6 × 5 pixels", d.find_element(By.ID, "file-name").text)
        self.assertIn("File was converted successfully!", status()[0])
        self.assertTrue(d.find_element(By.ID, "threshold").is_enabled())

    def offer_buttons(self):
        return driver().find_elements(By.CSS_SELECTOR, "#offers button")

    def test_every_offered_resolution_converts(self):
        # 997 pixels at 25000 mm would be 1.01 dpi, 990 mils a pixel, far
        # wider than the file's 65535 mils: only whole-mil rows of at most
        # 65 mils are offered. The letter F, 6 pixels at 3 cm: 5.08 dpi
        # exactly, and the whole-mil rows of 250, 200, 160 and 128 mils.
        d = driver()
        for name, size, exact, resolutions in (
                ("wide_997", "25000 mm", "1.01 dpi would give it, but the drawing would be too large for the file",
                 ["15.625", "20"]),
                ("letter_f", "3 cm", "5.08 dpi gives it exactly", ["use 5.08", "4", "5", "6.25", "7.8125"])):
            with self.subTest(bitmap=name):
                choose_path(os.path.join(PAGE.BITMAPS, name + ".bmp"))
                d.find_element(By.ID, "size").clear()
                d.find_element(By.ID, "size").send_keys(size)
                self.assertIn(exact, d.find_element(By.ID, "offers").text)
                self.assertEqual([b.text.split(" dpi")[0] for b in self.offer_buttons()], resolutions)
                for k in range(len(resolutions)):
                    before = PAGE.runs_finished(d)
                    button = self.offer_buttons()[k]  # drawn anew after each change
                    button.click()
                    settle(before)
                    text, kind = status()
                    self.assertIn("File was converted successfully!", text, "offer %d" % k)
                    self.assertTrue(offered("download"))

    def test_a_size_that_is_not_one_is_said_so(self):
        d = driver()
        choose_path(os.path.join(PAGE.BITMAPS, "letter_f.bmp"))
        for typed in ("abc", "0", "3 furlongs"):
            with self.subTest(size=typed):
                d.find_element(By.ID, "size").clear()
                d.find_element(By.ID, "size").send_keys(typed)
                self.assertEqual(d.find_element(By.ID, "offers").text,
                                 "“%s” is not a size: give it in mm, cm or in, e.g. 30 mm." % typed)
                self.assertEqual(self.offer_buttons(), [])

    def test_no_stale_download_after_a_change(self):
        d = driver()
        PAGE.choose(d, PAGE.F)
        self.assertTrue(offered("download"))
        # Each change as the browser makes it, with the page looked at in the
        # same turn: out of date at once, nothing to download.
        for step, change in enumerate((
                "const e = $('layer'); e.value = '7'; e.dispatchEvent(new Event('change'));",
                "$('upside-down').click();",
                "const e = $('x-res'); e.value += '0'; e.dispatchEvent(new Event('input'));")):
            with self.subTest(step=step):
                before = PAGE.runs_finished(d)
                hidden, pcb, kind = d.execute_script(change + """
                  return [$('download').hidden, quillet.test.pcb() === null, $('status').className];""")
                self.assertEqual((hidden, pcb, kind), (True, True, "stale"))
                settle(before)
                self.assertTrue(offered("download"))
        # Now upside down, layer 7, 960 dpi across: converted without Convert.
        args = ["letter_f.bmp", "letter_f.pcb", "960", "96", "1", "7"]
        self.assertEqual(page_pcb(d), run_native(PAGE.OPTIONS.program, args, PAGE.bitmap(PAGE.F), "")["pcb"])
        self.assertEqual(shlex.split(d.find_element(By.ID, "command-line").text), ["quillet"] + args)

    def test_the_same_file_chosen_again(self):
        d = driver()
        path = self.write("art.png", plain_png((0, 0, 0, 255)))
        choose_path(path)
        self.assertEqual(page_bmp(), reference_bmp(plain_png((0, 0, 0, 255)), 128, False, 1000))
        # Changed on disk, chosen again under the same name.
        self.write("art.png", logo_png())
        choose_path(path)
        self.assertEqual(page_bmp(), reference_bmp(logo_png(), 128, False, 1000))
        self.assertIn("art.png", d.find_element(By.ID, "file-name").text)
        # The dialog opened and cancelled: the field names the file again.
        d.execute_script("const f = document.getElementById('file');"
                         "f.dispatchEvent(new Event('click')); f.dispatchEvent(new Event('cancel'));")
        self.assertEqual(d.execute_script("return document.getElementById('file').files[0].name"), "art.png")

    def test_threshold_and_light_parts_convert_again(self):
        d = driver()
        logo = logo_png()
        drop("logo.png", logo, "image/png")
        for keys, threshold, light in (((Keys.END,), 255, False), ((Keys.HOME,) + (Keys.ARROW_RIGHT,) * 99, 100, False),
                                       (None, 100, True)):
            with self.subTest(threshold=threshold, light=light):
                before = PAGE.runs_finished(d)
                if keys:
                    ActionChains(d).click(d.find_element(By.ID, "threshold")).send_keys(*keys).perform()
                else:
                    d.find_element(By.ID, "light").click()
                settle(before)
                self.assertEqual(d.find_element(By.ID, "threshold-value").text, str(threshold))
                self.assertEqual(page_bmp(), reference_bmp(logo, threshold, light, 1000))

    def test_the_last_file_chosen_is_converted(self):
        d = driver()
        before = PAGE.runs_finished(d)
        # Two drops at once: the first is still being read when the second comes.
        d.execute_script(PAGE_HELPERS + """
          for (const [data, name] of [[arguments[0], 'logo.png'], [arguments[1], 'blank.png']]) {
            const transfer = new DataTransfer();
            transfer.items.add(new File([fromBase64(data)], name, {type: 'image/png'}));
            document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
          }""", base64.b64encode(logo_png()).decode(), base64.b64encode(plain_png()).decode())
        settle(before)
        self.assertIn("blank.png", d.find_element(By.ID, "file-name").text)
        self.assertEqual(d.execute_script("return document.getElementById('file').files[0].name"), "blank.png")
        self.assertEqual(page_bmp(), reference_bmp(plain_png(), 128, False, 1000))
        self.assertEqual(d.find_element(By.ID, "download").get_attribute("download"), "blank.pcb")

    def test_a_file_that_cannot_be_read(self):
        d = driver()
        PAGE.choose(d, "ring")
        self.assertTrue(offered("download"))
        # As the browser fails on a file it cannot hold (2 GiB and more).
        d.execute_script("""Blob.prototype.arrayBuffer = function () {
          return Promise.reject(new DOMException('The file could not be read', 'NotReadableError')); };""")
        before = PAGE.runs_finished(d)
        d.find_element(By.ID, "file").send_keys(self.write("huge.png", logo_png()))
        WebDriverWait(d, 30).until(lambda d: d.execute_script("return quillet.test.settled()"))
        text, kind = status()
        self.assertEqual(kind, "failure")
        self.assertIn("huge.png cannot be read (NotReadableError", text)
        self.assertFalse(offered("download"))
        self.assertIsNone(page_pcb(d))
        self.assertEqual(d.find_element(By.ID, "console").text, "")
        self.assertIsNone(d.find_element(By.ID, "bitmap-image").get_attribute("src") or None)
        self.assertEqual(PAGE.runs_finished(d), before)

    def test_notes_and_warnings_by_the_status(self):
        d = driver()
        viewport(1366, 768)
        PAGE.choose(d, PAGE.F, skew="2")
        PAGE.set_resolution(d, "300", "300")
        native = run_native(PAGE.OPTIONS.program, ["letter_f.bmp", "letter_f.pcb", "300", "300", "0", "1", "2"],
                            PAGE.bitmap(PAGE.F), "")
        notes = native["stderr"].count("Note:")
        self.assertGreaterEqual(notes, 1)  # the row height at 300 dpi at least
        text, kind = status()
        self.assertEqual(kind, "warning")
        self.assertIn("Converted, with %d note%s and 1 warning" % (notes, "s" if notes > 1 else ""), text)
        items = d.find_elements(By.CSS_SELECTOR, "#notes li")
        self.assertEqual(len(items), notes + 1)
        # The program's warning in the page's words (its own are in the console).
        self.assertEqual(items[0].find_element(By.CLASS_NAME, "note-text").text,
                         "The skew ratio 2 is outside −1 to 1 and was ignored: the tracks are not slanted.")
        self.assertIn("PCB Skew Ratio is out of range(       2), ignored!!!", d.find_element(By.ID, "console").text)
        rows = [li for li in items if "dpi a row is" in li.text]
        self.assertEqual(len(rows), 1)
        self.assertTrue(rows[0].find_element(By.CLASS_NAME, "note-hint").text.startswith("On this page: the "))
        self.assertEqual([b.text for b in rows[0].find_elements(By.CLASS_NAME, "note-offer")], ["Use 200 dpi"])
        # The notes stand above the pictures, in a list that scrolls where
        # they are many, so that the picture of the tracks stays in sight
        # below them without scrolling the page: 200 pixels of it at least.
        pictures_top = d.execute_script("return document.getElementById('pictures').getBoundingClientRect().top")
        tracks = d.execute_script("return document.getElementById('tracks').getBoundingClientRect().toJSON()")
        self.assertLessEqual(tracks["top"] + 200, 768, tracks)
        notes_box = d.execute_script("return document.getElementById('notes').getBoundingClientRect().toJSON()")
        self.assertLess(notes_box["bottom"], pictures_top)
        self.assertLessEqual(items[0].rect["y"] + items[0].rect["height"], 768)
        for item in items:  # each one a scroll of the list away
            d.execute_script("arguments[0].scrollIntoView({block: 'nearest'})", item)
            box = d.execute_script("return arguments[0].getBoundingClientRect().toJSON()", item)
            self.assertLessEqual(box["bottom"], notes_box["bottom"] + 1)
            self.assertGreaterEqual(box["top"], notes_box["top"] - 1)
            d.execute_script("window.scrollTo(0, 0)")

    def test_advice_followed_brings_no_note_about_rows(self):
        # Each resolution a note offers, clicked: converted, and no note
        # then speaks of rows or slits.
        d = driver()
        PAGE.choose(d, PAGE.F)
        PAGE.set_resolution(d, "300", "300")
        labels = sorted({b.text for b in d.find_elements(By.CSS_SELECTOR, "#notes .note-offer")
                         if b.text.endswith(" dpi")})
        self.assertEqual(labels, ["Use 100 dpi", "Use 125 dpi", "Use 200 dpi"])
        for label in labels:
            with self.subTest(advice=label):
                PAGE.set_resolution(d, "300", "300")
                button = [b for b in d.find_elements(By.CSS_SELECTOR, "#notes .note-offer") if b.text == label][0]
                before = PAGE.runs_finished(d)
                button.click()
                settle(before)
                dpi = label.split()[1]
                # (The row note advises the Y resolution alone, the others both.)
                self.assertEqual(d.find_element(By.ID, "y-res").get_attribute("value"), dpi)
                self.assertIn("File was converted successfully!", status()[0])
                texts = [e.text for e in d.find_elements(By.CSS_SELECTOR, "#notes .note-text")]
                self.assertFalse([t for t in texts if "a row is" in t or "slit" in t], texts)

    def test_a_drawing_that_keeps_its_size_is_advised_a_size(self):
        # An SVG drawn at 20 mm: its line of 0.1 mm stays 0.1 mm at every
        # resolution, so the note advises a larger drawing, not dpi that
        # would make it grow.
        d = driver()
        svg = (b'<svg xmlns="http://www.w3.org/2000/svg" width="20mm" height="5mm" viewBox="0 0 200 50">'
               b'<rect x="10" y="10" width="180" height="1"/><rect x="10" y="30" width="180" height="10"/></svg>')
        drop("line.svg", svg, "image/svg+xml")
        before = PAGE.runs_finished(d)
        d.find_element(By.ID, "size").send_keys("20 mm")
        settle(before)
        texts = [e.text for e in d.find_elements(By.CSS_SELECTOR, "#notes .note-text")]
        thin = [t for t in texts if "thinnest drawn feature" in t]
        self.assertEqual(len(thin), 1, texts)
        self.assertNotIn("grows with it", " ".join(texts))
        self.assertIn("times as large", thin[0])
        offer = [b for b in d.find_elements(By.CSS_SELECTOR, "#notes .note-offer") if b.text.startswith("Make it")]
        self.assertEqual(len(offer), 1)
        before = PAGE.runs_finished(d)
        offer[0].click()
        settle(before)
        size = d.find_element(By.ID, "size").get_attribute("value")
        self.assertTrue(size.endswith(" mm") and float(size.split()[0]) > 20, size)
        self.assertIn("File was converted successfully!", status()[0])

    def test_a_note_about_an_attribute_names_the_check_box(self):
        d = driver()
        PAGE.choose(d, "lettering", attribute=5)
        # Its 1 bits are white: the program suggests attribute 1 (5 with
        # Negative turned around), which here is "upside down" alone.
        hinted = [li for li in d.find_elements(By.CSS_SELECTOR, "#notes li")
                  if "attribute 1 draws" in li.find_element(By.CLASS_NAME, "note-text").text]
        self.assertEqual(len(hinted), 1)
        self.assertEqual(hinted[0].find_element(By.CLASS_NAME, "note-hint").text,
                         "On this page, attribute 1 is the check box “upside down” ticked, "
                         "“left–right mirror” and “draw the 1 pixels” clear.")
        # Offered as it is: a click sets the boxes.
        before = PAGE.runs_finished(d)
        hinted[0].find_element(By.CLASS_NAME, "note-offer").click()
        settle(before)
        self.assertEqual([d.find_element(By.ID, box).is_selected() for box in ("upside-down", "left-right", "draw-ones")],
                         [True, False, False])

    def test_a_result_without_tracks(self):
        d = driver()
        drop("blank.png", plain_png(), "image/png")
        text, kind = status()
        self.assertEqual(kind, "warning")
        self.assertIn("Converted, with 1 note", text)
        self.assertIn("no tracks", d.find_element(By.ID, "notes").text)

    def test_layout_on_a_phone_and_a_desktop(self):
        d = driver()
        viewport(390, 844, mobile=True)
        PAGE.open_page(d)
        drop("logo.png", logo_png(), "image/png")
        d.find_element(By.ID, "size").send_keys("30 mm")
        widths = d.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
        self.assertLessEqual(widths[0], widths[1], "no horizontal scrolling")
        self.assertEqual(widths[1], 390)
        image, canvas = (d.execute_script("return document.getElementById(arguments[0]).getBoundingClientRect().toJSON()", e)
                         for e in ("bitmap-image", "tracks"))
        self.assertGreaterEqual(canvas["top"], image["bottom"], "one column")
        self.assertGreater(image["width"], 300)

        viewport(1366, 768)
        PAGE.open_page(d)
        convert = d.find_element(By.ID, "convert").rect
        beside = d.execute_script("""
          const convert = document.getElementById('convert').getBoundingClientRect();
          return [...document.querySelectorAll('#settings input, #settings select')].filter((e) => {
            const box = e.getBoundingClientRect();
            return box.width > 0 && box.bottom > convert.top && box.top < convert.bottom; }).length;""")
        self.assertGreater(beside, 0, "Convert shares its line (%s)" % convert)
        widths = d.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
        self.assertLessEqual(widths[0], widths[1])

    def test_dark_theme(self):
        d = driver()
        for scheme, dark in (("dark", True), ("light", False)):
            with self.subTest(scheme=scheme):
                colour_scheme(scheme)
                PAGE.open_page(d)
                back, text = d.execute_script(
                    "const s = getComputedStyle(document.body); return [s.backgroundColor, s.color];")
                if dark:
                    self.assertLess(luminance(back), 0.15)
                    self.assertGreater(luminance(text), 0.7)
                else:
                    self.assertGreater(luminance(back), 0.9)
                    self.assertLess(luminance(text), 0.2)

    def test_keyboard(self):
        d = driver()
        drop("logo.png", logo_png(), "image/png")
        before = PAGE.runs_finished(d)
        d.find_element(By.ID, "size").send_keys("30 mm")
        settle(before)  # (a result shown while tabbing would take the focus)
        # Every control has a name a screen reader reads.
        unnamed = d.execute_script("""
          return [...document.querySelectorAll('input, select, button, canvas[tabindex]')].filter((e) => {
            const label = [...(e.labels || [])].map((l) => l.textContent.trim()).join('');
            return !label && !e.getAttribute('aria-label') && !(e.tagName === 'BUTTON' && e.textContent.trim());
          }).map((e) => e.id || e.outerHTML);""")
        self.assertEqual(unnamed, [])
        # Tab reaches every control, the picture of the tracks included.
        wanted = set(d.execute_script("""
          return [...document.querySelectorAll('input, select, button, canvas[tabindex], a[href]')]
            .filter((e) => !e.disabled && e.getClientRects().length)
            .map((e) => e.id || e.textContent);"""))
        d.execute_script("document.activeElement.blur(); window.focus();")
        reached = set()
        actions = ActionChains(d)
        for _ in range(len(wanted) + 10):
            actions.send_keys(Keys.TAB).perform()
            reached.add(d.execute_script("const e = document.activeElement; return e.id || e.textContent;"))
        self.assertEqual(wanted - reached, set())
        # A resolution chosen from the keyboard alone.
        d.find_element(By.ID, "x-res").clear()
        offer = [b for b in d.find_elements(By.CSS_SELECTOR, "#offers button") if b.text.startswith("200 dpi")][0]
        d.execute_script("arguments[0].focus()", offer)
        before = PAGE.runs_finished(d)
        ActionChains(d).send_keys(Keys.ENTER).perform()
        settle(before)
        self.assertEqual(d.find_element(By.ID, "x-res").get_attribute("value"), "200")
        self.assertIn(" 200 200 ", d.find_element(By.ID, "command-line").text)


def screenshots(path):
    """The page as the README shows it: a logo at 30 mm, on a desktop and
    on a phone (the second beside `path`, named -phone)."""
    d = driver()
    stem, ext = os.path.splitext(path)
    for name, (width, height, mobile) in ((path, (1366, 900, False)), (stem + "-phone" + ext, (390, 844, True))):
        viewport(width, height, mobile)
        PAGE.open_page(d)
        drop("logo.png", logo_png(), "image/png")
        before = PAGE.runs_finished(d)
        d.find_element(By.ID, "size").send_keys("30 mm")
        [b for b in d.find_elements(By.CSS_SELECTOR, "#offers button") if b.text.startswith("250 dpi")][0].click()
        settle(before)
        WebDriverWait(d, 60).until(lambda d: d.execute_script("return quillet.test.preview.view().done"))
        if mobile:  # from the size down: the offers, the result and its pictures
            d.execute_script("document.getElementById('size').closest('.row').scrollIntoView()")
        time.sleep(0.3)
        d.save_screenshot(name)
        print("screenshot:", name)
    d.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
