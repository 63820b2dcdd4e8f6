"""Pictures that take the browser long to open or draw, and pictures it
cannot open or read back: the page keeps answering, Stop ends a long
opening, and each failure says what it is. Run by test_page.py, which sets
PAGE."""
import base64
import os
import shutil
import tempfile
import time
import unittest

from picture_rule import logo_png, saved
from quillet_web import PAGE_HELPERS, page_pcb

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

PAGE = None  # the module test_page, with its browser

# The page's thread is never busy for longer than this, as a timer on the
# page finds; frozen, it answered after 11 s (the large PNG) or not at all
# (the nested SVGs).
STALL_BOUND = 1.0
# A script from the test is answered within this, the driver's own round
# trip on a busy machine included.
ANSWER_BOUND = 2.0

# A timer on the page every 50 ms: the longest time between two of its
# turns is the longest the page's thread was busy.
HEARTBEAT = """
  if (!window.heartbeat) {
    window.heartbeat = { last: performance.now(), longest: 0 };
    setInterval(() => {
      const now = performance.now();
      heartbeat.longest = Math.max(heartbeat.longest, now - heartbeat.last);
      heartbeat.last = now;
    }, 50);
  }"""


def driver():
    return PAGE.BROWSER.driver


def nested_use_svg(depth):
    """An SVG whose every level draws the one below ten times: depth 9 is
    10^9 squares from some 1.6 KB."""
    levels = ['<rect id="l0" width="1" height="1"/>']
    for k in range(1, depth + 1):
        uses = "".join('<use href="#l%d" x="%d"/>' % (k - 1, i) for i in range(10))
        levels.append('<g id="l%d">%s</g>' % (k, uses))
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="10mm" height="10mm"><defs>%s</defs>'
            '<use href="#l%d"/></svg>' % ("".join(levels), depth)).encode()


# As drawing programs export a label: HTML in a foreignObject, with SVG text
# for readers without HTML.
FOREIGN_OBJECT_SVG = (
    b'<svg xmlns="http://www.w3.org/2000/svg" width="40mm" height="10mm" viewBox="0 0 160 40">'
    b'<rect width="40" height="40"/><switch>'
    b'<foreignObject x="50" y="0" width="110" height="40" requiredFeatures="http://www.w3.org/TR/SVG11/feature#Extensibility">'
    b'<div xmlns="http://www.w3.org/1999/xhtml">Label</div></foreignObject>'
    b'<text x="50" y="30">Label</text></switch></svg>')


def drop_now(name, data, type_):
    """Drops a file on the page and returns at once."""
    driver().execute_script(PAGE_HELPERS + """
      const transfer = new DataTransfer();
      transfer.items.add(new File([fromBase64(arguments[0])], arguments[1], {type: arguments[2]}));
      document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    """, base64.b64encode(data).decode(), name, type_)


def open_page():
    PAGE.open_page(driver())
    driver().execute_script(HEARTBEAT)


def state():
    """The status, its kind, whether Stop shows and whether the page has
    settled; and the longest the page's thread was busy since the last
    state (in seconds), and how long the page took to answer."""
    started = time.monotonic()
    found = driver().execute_script(HEARTBEAT + """
      const s = document.getElementById('status'), stop = document.getElementById('stop');
      const busy = Math.max(heartbeat.longest, performance.now() - heartbeat.last) / 1000;
      heartbeat.longest = 0;
      return [[s.textContent, s.className, !!stop && !stop.hidden, page.settled()], busy];""")
    return found[0], found[1], time.monotonic() - started


class Watched:
    """The longest stall of the page's thread and the slowest answer seen."""

    def __init__(self):
        self.stall = 0
        self.answer = 0


def watch(seconds, until=lambda found: False, seen=None):
    """Asks the page for its state until `until` holds or `seconds` have
    passed; returns the last state and what was seen (`seen`, or a new
    Watched)."""
    seen = seen or Watched()
    deadline = time.monotonic() + seconds
    while True:
        found, stall, answer = state()
        seen.stall, seen.answer = max(seen.stall, stall), max(seen.answer, answer)
        if until(found) or time.monotonic() > deadline:
            return found, seen
        time.sleep(0.05)


def bitmap_shown():
    """What the bitmap's frame shows: the image's natural size where it
    shows one, and the placeholder's text where that shows."""
    return driver().execute_script("""
      const image = document.getElementById('bitmap-image'), none = document.getElementById('bitmap-none');
      const shown = (e) => !!e && e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
      return {image: shown(image) ? [image.naturalWidth, image.naturalHeight, image.complete] : null,
              placeholder: shown(none) ? none.textContent : null};""")


class Decoding(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quillet-decoding-")
        open_page()

    def assertAnswered(self, seen):
        self.assertLess(seen.stall, STALL_BOUND, "the page's thread was never busy for long")
        self.assertLess(seen.answer, ANSWER_BOUND, "the page answered the test throughout")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def converts_a_logo_afterwards(self, name="logo.png", data=None, type_="image/png"):
        before = PAGE.runs_finished(driver())
        drop_now(name, data or logo_png(), type_)
        PAGE.wait_until_done(driver(), before)
        self.assertIn("File was converted successfully!", state()[0][0])

    def test_nested_use_svgs_are_stopped_while_the_page_answers(self):
        d = driver()
        for depth in (9, 10):
            with self.subTest(depth=depth):
                open_page()
                drop_now("nested.svg", nested_use_svg(depth), "image/svg+xml")
                found, seen = watch(3)
                self.assertAnswered(seen)
                text, kind, stop_shown, settled = found
                self.assertEqual(text, "Opening nested.svg as a picture…")
                self.assertTrue(stop_shown)
                d.find_element(By.ID, "stop").click()
                (text, kind, stop_shown, settled), seen = watch(5, lambda found: found[3])
                self.assertAnswered(seen)
                self.assertTrue(settled)
                self.assertEqual((text, kind), ("Stopped opening nested.svg. Choose it again, or another file.",
                                                "failure"))
                self.assertFalse(stop_shown)
                self.assertFalse(d.find_element(By.ID, "convert").is_enabled())
                # The frame that was drawing it is gone, and an SVG after it
                # is drawn in a frame that nothing holds up.
                self.assertEqual(d.execute_script("return document.querySelectorAll('iframe').length"), 0)
                self.converts_a_logo_afterwards("mark.svg", b'<svg xmlns="http://www.w3.org/2000/svg" width="10mm" '
                                                b'height="10mm"><rect width="5mm" height="5mm"/></svg>', "image/svg+xml")

    def test_another_file_ends_a_long_opening(self):
        d = driver()
        drop_now("nested.svg", nested_use_svg(10), "image/svg+xml")
        self.assertEqual(watch(1)[0][0], "Opening nested.svg as a picture…")
        self.converts_a_logo_afterwards()
        self.assertEqual(d.execute_script("return document.querySelectorAll('iframe').length"), 0)

    def test_a_long_drawing_is_stopped_and_drawn_again(self):
        d = driver()
        # Blurred, spread and blurred again: quick at its own 10 mm, some 20
        # seconds at 100 mm (3937 pixels a side).
        blurred = (b'<svg xmlns="http://www.w3.org/2000/svg" width="10mm" height="10mm" viewBox="0 0 100 100">'
                   b'<filter id="b" x="-1" y="-1" width="3" height="3"><feGaussianBlur stdDeviation="30"/>'
                   b'<feMorphology operator="dilate" radius="20"/><feGaussianBlur stdDeviation="30"/></filter>'
                   b'<g filter="url(#b)"><rect x="20" y="20" width="60" height="60"/></g></svg>')
        self.converts_a_logo_afterwards("blurred.svg", blurred, "image/svg+xml")
        d.find_element(By.ID, "size").send_keys("100 mm")
        (text, _, stop_shown, _), seen = watch(3, lambda found: found[2])
        self.assertEqual((text, stop_shown), ("Drawing the picture as a 1-bit BMP…", True))
        found, seen = watch(1, seen=seen)
        self.assertAnswered(seen)
        self.assertEqual(found[0], "Drawing the picture as a 1-bit BMP…")
        d.find_element(By.ID, "stop").click()
        (text, kind, stop_shown, settled), seen = watch(5, lambda found: found[3])
        self.assertAnswered(seen)
        self.assertEqual((text, kind, stop_shown, settled),
                         ("Stopped drawing the picture. Change a setting or press Convert to draw it again, or "
                          "choose another file.", "failure", False, True))
        self.assertIsNone(page_pcb(d))
        # A smaller size draws it again.
        before = PAGE.runs_finished(d)
        size = d.find_element(By.ID, "size")
        size.clear()
        size.send_keys("20 mm")
        PAGE.wait_until_done(d, before)
        self.assertIn("File was converted successfully!", state()[0][0])
        WebDriverWait(d, 30).until(lambda _: (bitmap_shown()["image"] or [0, 0, False])[2])
        self.assertEqual(bitmap_shown()["image"][:2], [787, 787])
        # A change while it draws at 100 mm stops that drawing: the new size
        # is drawn at once, not after it.
        size.clear()
        size.send_keys("100 mm")
        self.assertEqual(tuple(watch(3, lambda found: found[2])[0][:3]),
                         ("Drawing the picture as a 1-bit BMP…", "", True))
        before = PAGE.runs_finished(d)
        size.clear()
        size.send_keys("15 mm")
        (text, kind, stop_shown, settled), seen = watch(10, lambda found: found[3] and PAGE.runs_finished(d) > before)
        self.assertAnswered(seen)
        self.assertIn("File was converted successfully!", text)
        WebDriverWait(d, 30).until(lambda _: (bitmap_shown()["image"] or [0, 0, False])[2])
        self.assertEqual(bitmap_shown()["image"][:2], [591, 591])

    def test_a_large_png_keeps_the_page_answering(self):
        from PIL import Image
        # 16000 x 16000, white with a black square: some 280 KB.
        picture = Image.new("L", (16000, 16000), 255)
        picture.paste(0, (1000, 1000, 3000, 3000))
        path = os.path.join(self.folder, "large.png")
        with open(path, "wb") as f:
            f.write(saved(picture, "PNG"))
        d = driver()
        before = PAGE.runs_finished(d)
        d.find_element(By.ID, "file").send_keys(path)
        found, seen = watch(120, lambda found: found[3] and PAGE.runs_finished(d) > before)
        self.assertAnswered(seen)
        self.assertIn("File was converted successfully!", found[0])
        self.assertEqual(d.execute_script("""
          const v = new DataView(page.bitmap.buffer, page.bitmap.byteOffset);
          return [v.getInt32(18, true), v.getInt32(22, true)];"""), [16000, 16000])
        # Shown reduced, once reduced in its worker.
        WebDriverWait(d, 60).until(lambda _: (bitmap_shown()["image"] or [0, 0, False])[2])
        width, height, _ = bitmap_shown()["image"]
        self.assertEqual(width, height)
        self.assertTrue(0 < width * height <= 2048 * 2048, (width, height))
        # The square of 2000 pixels is 2000 tracks of 2 mils on one copper layer.
        self.assertEqual(page_pcb(d).count(b"FT\r\n"), 2000)

    def test_an_svg_with_a_foreign_object_says_so(self):
        d = driver()
        before = PAGE.runs_finished(d)
        drop_now("label.svg", FOREIGN_OBJECT_SVG, "image/svg+xml")
        PAGE.wait_until_done(d, before)
        (text, kind, _, _), _, _ = state()
        self.assertEqual(kind, "failure")
        self.assertIn("This SVG cannot be converted in the browser: the SVG holds a foreignObject", text)
        self.assertNotIn("origin", text)
        self.assertIsNone(page_pcb(d))
        self.assertFalse(d.find_element(By.ID, "download").is_displayed())
        self.assertEqual(d.find_element(By.ID, "console").text, "", "the program was not run")
        self.assertIsNotNone(bitmap_shown()["placeholder"])

    def test_an_svg_too_large_to_draw(self):
        d = driver()
        before = PAGE.runs_finished(d)
        drop_now("tall.svg", b'<svg xmlns="http://www.w3.org/2000/svg" width="10mm" height="30mm">'
                             b'<rect width="5mm" height="10mm"/></svg>', "image/svg+xml")
        PAGE.wait_until_done(d, before)
        before = PAGE.runs_finished(d)
        d.find_element(By.ID, "size").send_keys("300 mm")
        PAGE.wait_until_done(d, before)
        (text, kind, _, _), _, _ = state()
        # 300 mm at 1000 dpi, three times as high.
        self.assertEqual(text, "The picture cannot be drawn at this size: the browser cannot draw a picture of "
                               "11811 × 35433 pixels. Choose a smaller size or a lower resolution.")
        self.assertEqual(kind, "failure")
        self.assertIsNone(page_pcb(d))
        # A size it can draw converts again.
        before = PAGE.runs_finished(d)
        size = d.find_element(By.ID, "size")
        size.clear()
        size.send_keys("30 mm")
        PAGE.wait_until_done(d, before)
        self.assertIn("File was converted successfully!", state()[0][0])
        WebDriverWait(d, 30).until(lambda _: (bitmap_shown()["image"] or [0, 0, False])[2])
        self.assertEqual(bitmap_shown()["image"][:2], [1181, 3543])

    def test_what_the_browser_cannot_open(self):
        d = driver()
        cases = (
            # A damaged PNG is not a BMP: the page says so, the program is not run.
            ("broken.png", b"\x89PNG\r\n\x1a\n" + b"\0" * 200, "image/png",
             "The browser cannot open broken.png as a picture: it is damaged, or in a format that this browser "
             "does not read. Choose another file.", False),
            ("notes.txt", b"not a picture\n", "text/plain",
             "The browser cannot open notes.txt as a picture: it is damaged, or in a format that this browser "
             "does not read. Choose another file.", False),
            ("empty.svg", b'<svg xmlns="http://www.w3.org/2000/svg"/>', "image/svg+xml",
             "The browser cannot open empty.svg as a picture: the SVG gives no size of its own (width and height, "
             "or a view box). Choose another file.", False),
            # A file named as a BMP is read by the program, which says what is wrong.
            ("damaged.bmp", b"BM" + b"\0" * 60, "image/bmp", "Not converted (exit status 255): BMP file is bad or not bmp!",
             True),
        )
        for name, data, type_, message, program_ran in cases:
            with self.subTest(file=name):
                open_page()
                runs = PAGE.runs_finished(d)
                drop_now(name, data, type_)
                (text, kind, _, _), _ = watch(30, lambda found: found[3] and found[1] == "failure")
                self.assertEqual(kind, "failure")
                self.assertTrue(text.startswith(message), text)
                self.assertEqual(PAGE.runs_finished(d) > runs, program_ran)
                if not program_ran:
                    self.assertNotIn("exit status", text)
                    self.assertEqual(d.find_element(By.ID, "console").text, "")
                # No broken picture: the frame says there is none.
                shown = bitmap_shown()
                self.assertIsNone(shown["image"])
                self.assertIn("cannot show", shown["placeholder"])

    def test_the_bitmap_frame_before_and_after_a_picture(self):
        d = driver()
        self.assertEqual(bitmap_shown(), {"image": None, "placeholder":
                                          "No picture yet: choose one above, or drop it anywhere on the page."})
        self.converts_a_logo_afterwards()
        WebDriverWait(d, 30).until(lambda _: (bitmap_shown()["image"] or [0, 0, False])[2])
        shown = bitmap_shown()
        self.assertEqual(shown["image"][:2], [300, 120])
        self.assertIsNone(shown["placeholder"])


if __name__ == "__main__":
    unittest.main()
