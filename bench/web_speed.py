"""Times quillet.run in headless Chromium on one bitmap, as scripts/bench-web.sh
asks: prints the time of each run in seconds, one a line, from the call to
the settled promise (a new worker, the program's run, the PCB file handed
back to the page). The bytes are checked against the native program's file
(by their SHA-256, which the page works out: a large file is not carried
back through the test driver).

  /usr/bin/python3 bench/web_speed.py <quillet.html> <bitmap> <native.pcb> <repeat> <args...>
"""
import base64
import hashlib
import os
import sys

tests = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests")
sys.path[:0] = [os.path.join(tests, "web"), os.path.join(tests, "support")]
from browser import Browser  # noqa: E402
from quillet_web import PAGE_HELPERS  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402


def main():
    page, bitmap, native_pcb, repeat, args = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5:]
    with open(bitmap, "rb") as f:
        data = base64.b64encode(f.read()).decode()
    with open(native_pcb, "rb") as f:
        expected = f.read()
    expected_length, expected_digest = len(expected), hashlib.sha256(expected).hexdigest()
    del expected
    with Browser() as browser:
        d = browser.driver
        d.get("file://" + os.path.abspath(page))
        WebDriverWait(d, 30).until(lambda d: d.execute_script("return !!window.quillet"))
        d.execute_script(PAGE_HELPERS + "window.benchBitmap = fromBase64(arguments[0]);", data)
        for _ in range(repeat):
            seconds, status, same = d.execute_async_script("""
              const [args, expectedLength, done] = arguments;
              const started = performance.now();
              quillet.run(args, benchBitmap, '').then((r) => {
                const seconds = (performance.now() - started) / 1000;
                window.benchPcb = r.pcb;
                done([seconds, r.status, r.pcb ? r.pcb.length === expectedLength : false]);
              });""", args, expected_length)
            if status != 0 or not same:
                raise SystemExit("the page's run differs from the native one (status %s)" % status)
            print("%.3f" % seconds, flush=True)
        # Once, all the bytes.
        digest = d.execute_async_script("""
          const done = arguments[0];
          crypto.subtle.digest('SHA-256', benchPcb).then((d) =>
            done(Array.from(new Uint8Array(d), (b) => b.toString(16).padStart(2, '0')).join('')));""")
        if digest != expected_digest:
            raise SystemExit("the page's PCB file differs from the native one")


if __name__ == "__main__":
    main()
