"""The picture rule of the page (window.quillet.bitmapFromImage) against
the reference in picture_rule.py; run by test_page.py, which sets PAGE."""
import base64
import unittest

from picture_rule import bmp, bmp_pixels, first_difference, luma, pictures, reference_bmp, rgba8, semi_transparent_png
from quillet_web import PAGE_HELPERS

PAGE = None  # the module test_page, with its browser

# (threshold, draw the light parts)
CHOICES = ((128, False), (1, False), (64, False), (200, False), (255, False), (128, True), (1, True), (255, True))


def page_bitmaps(driver, picture, type_, options):
    """bitmapFromImage for each of `options`, as BMP bytes (or the error)."""
    script = PAGE_HELPERS + """
  const [picture, type, options, done] = arguments;
  const bytes = fromBase64(picture);
  Promise.all(options.map((o) => quillet.bitmapFromImage(bytes, Object.assign({type}, o))
                                  .then(toBase64, (e) => 'error: ' + e.message)))
    .then(done);
"""
    got = driver.execute_async_script(script, base64.b64encode(picture).decode(), type_, options)
    return [g if g.startswith("error") else base64.b64decode(g) for g in got]


class PictureRule(unittest.TestCase):
    def setUp(self):
        PAGE.open_page(PAGE.BROWSER.driver)

    def test_pictures_match_the_reference(self):
        d = PAGE.BROWSER.driver
        options = [{"threshold": t, "light": light, "dpi": 250} for t, light in CHOICES]
        compared = 0
        for name, (picture, type_) in pictures().items():
            got = page_bitmaps(d, picture, type_, options)
            for (threshold, light), page_bmp in zip(CHOICES, got):
                with self.subTest(picture=name, threshold=threshold, light=light):
                    self.assertIsInstance(page_bmp, bytes, page_bmp)
                    expected = reference_bmp(picture, threshold, light, 250)
                    self.assertIsNone(first_difference(page_bmp, expected))
                    compared += 1
        self.assertGreaterEqual(compared, 16 * len(CHOICES))

    def test_thresholds_split_the_grey_levels(self):
        # Worked by hand: a row of the grey levels 0..255 drawn below 100
        # has exactly the levels 0..99 drawn, and the light parts the rest.
        from PIL import Image
        from picture_rule import saved
        ramp = Image.new("L", (256, 1))
        ramp.putdata(list(range(256)))
        got = page_bitmaps(PAGE.BROWSER.driver, saved(ramp, "PNG"), "image/png",
                           [{"threshold": 100, "light": False, "dpi": 1000}, {"threshold": 100, "light": True, "dpi": 1000}])
        self.assertEqual(bmp_pixels(got[0]), ["1" * 100 + "." * 156])
        self.assertEqual(bmp_pixels(got[1]), ["." * 100 + "1" * 156])
        # 1000 dpi is 39370.08 pixels per metre, stored as 39370.
        self.assertEqual(got[0][38:46], (39370).to_bytes(4, "little") * 2)

    def test_semi_transparent_pixels_within_rounding(self):
        d = PAGE.BROWSER.driver
        picture = semi_transparent_png()
        (width, _), pixels = rgba8(picture)
        choices = ((128, False), (60, True), (220, False))
        got = page_bitmaps(d, picture, "image/png", [{"threshold": t, "light": light, "dpi": 100} for t, light in choices])
        for (threshold, light), page_bmp in zip(choices, got):
            with self.subTest(threshold=threshold, light=light):
                rows = bmp_pixels(page_bmp)
                far, near_differ = 0, 0
                for r, row in enumerate(rows):
                    for c, p in enumerate(row):
                        level = luma(pixels[r * width + c])
                        expected = (level >= threshold) if light else (level < threshold)
                        if (p == "1") != expected:
                            # The browser keeps its pixels premultiplied: a
                            # level may be off by one, never more.
                            self.assertLessEqual(abs(level - threshold), 1, (c, r, pixels[r * width + c]))
                            near_differ += 1
                        far += 1
                self.assertEqual(far, len(pixels))
                self.assertLess(near_differ, len(pixels) // 50, "only pixels next to the threshold differ")

    def test_svg_drawn_at_its_size_and_the_resolution(self):
        d = PAGE.BROWSER.driver
        # 30 x 20 mm with a 10 x 5 mm block 5 mm from the top left: at 254
        # dpi a mm is 10 pixels, at 508 dpi 20; the edges fall on pixels.
        svg = (b'<svg xmlns="http://www.w3.org/2000/svg" width="30mm" height="20mm">'
               b'<rect x="5mm" y="5mm" width="10mm" height="5mm" fill="#000"/></svg>')
        got = page_bitmaps(d, svg, "image/svg+xml", [{"threshold": 128, "dpi": 254}, {"threshold": 128, "dpi": {"x": 508, "y": 254}}])
        for page_bmp, per_mm_x in zip(got, (10, 20)):
            with self.subTest(dots_per_mm=per_mm_x):
                self.assertIsInstance(page_bmp, bytes, page_bmp)
                expected = bmp(30 * per_mm_x, 200, lambda c, r: 5 * per_mm_x <= c < 15 * per_mm_x and 50 <= r < 100,
                               per_mm_x * 25.4, 254)
                self.assertIsNone(first_difference(page_bmp, expected))
        # No width or height: the view box in pixels, 96 to the inch.
        boxed = b'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 96 48"><rect width="48" height="48"/></svg>'
        page_bmp, = page_bitmaps(d, boxed, "", [{"threshold": 128, "dpi": 200}])
        self.assertEqual(bmp_pixels(page_bmp), ["1" * 100 + "." * 100] * 100)

    def test_without_workers(self):
        # Where the browser starts no worker, the rule runs on the page.
        d = PAGE.BROWSER.driver
        d.execute_script("window.Worker = function () { throw new Error('no workers here'); };")
        for name in ("full and zero alpha PNG", "16-bit grey PNG"):
            picture, type_ = pictures()[name]
            page_bmp, = page_bitmaps(d, picture, type_, [{"threshold": 100, "light": False, "dpi": 300}])
            self.assertIsInstance(page_bmp, bytes, page_bmp)
            self.assertIsNone(first_difference(page_bmp, reference_bmp(picture, 100, False, 300)), name)

    def test_not_a_picture(self):
        got = page_bitmaps(PAGE.BROWSER.driver, b"not a picture at all\n", "", [{"threshold": 128}])
        self.assertTrue(got[0].startswith("error"), got[0])
