"""Times the page itself in headless Chromium on one bitmap, as
scripts/bench-web.sh asks: the bitmap is chosen in the file field, then
Convert is clicked <repeat> times. For each click, one line of JSON:

  result     ms from the click to the result on the page (status, notes)
  picture    ms from the click to the first picture drawn in full
  download   ms from the click to the Download link offered (the end of
             the run)
  phases     ms from the click to each change of the status line
  longtasks  the main thread's tasks over 50 ms (Chromium's long-task
             observer) from the click to 1 s after the picture: [start, ms]
  zoom, pan  ms of each zoom step (the zoom-in button, then zoom-out) and
             each pan step (the view moved by a fifth of the canvas), from
             the step to its picture drawn in full

  /usr/bin/python3 bench/web_page_speed.py <quillet.html> <bitmap> <repeat> <x dpi> <y dpi>
"""
import json
import os
import sys

tests = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests")
sys.path[:0] = [os.path.join(tests, "web"), os.path.join(tests, "support")]
from browser import Browser  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

# Resolves with the times from `start` (run in the page) until the page
# has its result, its picture and (for a run) its download; polls every
# 4 ms, between the page's tasks. `before` holds the page's counters before
# a run, null for a step of the view.
WAIT_FOR_PICTURE = """
  const waitForPicture = (start, before) => new Promise((resolve) => {
    const t0 = performance.now();
    let result = null, picture = null;
    start();
    const poll = () => {
      const now = performance.now();
      if (result === null && (before === null || quillet.test.results() > before.results)) result = now - t0;
      if (picture === null && (before === null || quillet.test.pictures() > before.pictures) && quillet.test.preview.view().done)
        picture = now - t0;
      if (picture !== null && (before === null || quillet.test.runs() > before.runs))
        resolve({ t0, result, picture, download: now - t0 });
      else setTimeout(poll, 4);
    };
    setTimeout(poll, 0);
  });
"""

CLICK = WAIT_FOR_PICTURE + """
  const done = arguments[arguments.length - 1];
  (async () => {
    const status = document.getElementById('status');
    const phases = [];
    let t0 = performance.now();
    const watch = new MutationObserver(() => phases.push([Math.round(performance.now() - t0),
                                                          status.textContent.slice(0, 48)]));
    watch.observe(status, { childList: true, characterData: true, subtree: true });
    const run = await waitForPicture(() => { t0 = performance.now(); document.getElementById('convert').click(); },
                                     { results: quillet.test.results(), pictures: quillet.test.pictures(), runs: quillet.test.runs() });
    watch.disconnect();
    const zoom = [], pan = [];
    for (const id of ['zoom-in', 'zoom-in', 'zoom-in', 'zoom-out', 'zoom-out', 'zoom-out']) {
      zoom.push((await waitForPicture(() => document.getElementById(id).click(), null)).picture);
    }
    for (let k = 0; k < 6; k++) {
      const v = quillet.test.preview.view();
      const dx = (k % 2 ? -1 : 1) * v.width / 5;
      pan.push((await waitForPicture(() => quillet.test.preview.setView(v.scale, v.originX + dx, v.originY), null)).picture);
    }
    await new Promise((r) => setTimeout(r, 1000));
    const longtasks = benchLongTasks.filter(([s]) => s >= run.t0).map(([s, d]) => [Math.round(s - run.t0), Math.round(d)]);
    done({ result: Math.round(run.result), picture: Math.round(run.picture), download: Math.round(run.download),
           phases, longtasks,
           zoom: zoom.map(Math.round), pan: pan.map(Math.round) });
  })();
"""


def main():
    page, bitmap, repeat, x, y = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
    with Browser() as browser:
        d = browser.driver
        d.get("file://" + os.path.abspath(page))
        WebDriverWait(d, 30).until(lambda d: d.execute_script("return !!window.quillet"))
        d.execute_script("""
          window.benchLongTasks = [];
          new PerformanceObserver((list) => {
            for (const e of list.getEntries()) benchLongTasks.push([e.startTime, e.duration]);
          }).observe({ type: 'longtask', buffered: true });""")
        before = d.execute_script("return quillet.test.runs()")
        d.find_element(By.ID, "file").send_keys(os.path.abspath(bitmap))
        WebDriverWait(d, 300).until(lambda d: d.execute_script(
            "return !quillet.test.busy() && quillet.test.runs() > arguments[0] && quillet.test.preview.view().done", before))
        d.execute_script("document.getElementById('x-res').value = arguments[0];"
                         "document.getElementById('y-res').value = arguments[1];", x, y)
        for _ in range(repeat):
            print(json.dumps(d.execute_async_script(CLICK)), flush=True)


if __name__ == "__main__":
    main()
