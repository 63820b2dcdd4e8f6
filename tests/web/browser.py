"""Headless Chromium driven through Debian's chromedriver and selenium."""
import os
import shutil
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def find_chromium():
    """The browser named by QUILLET_CHROMIUM, else chromium on PATH."""
    named = os.environ.get("QUILLET_CHROMIUM")
    if named:
        return named
    for name in ("chromium", "chromium-browser", "google-chrome"):
        found = shutil.which(name)
        if found:
            return found
    raise SystemExit("no chromium on PATH; set QUILLET_CHROMIUM")


def find_driver():
    named = os.environ.get("QUILLET_CHROMEDRIVER")
    if named:
        return named
    found = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    if not os.path.exists(found):
        raise SystemExit("no chromedriver on PATH; set QUILLET_CHROMEDRIVER")
    return found


class Browser:
    """One headless Chromium with a new, empty profile, closed on exit."""

    def __init__(self, width=1400, height=1000):
        self.profile = tempfile.mkdtemp(prefix="quillet-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = find_chromium()
        for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--user-data-dir=" + self.profile,
                     "--window-size=%d,%d" % (width, height)):
            options.add_argument(flag)
        # Chromium's sandbox refuses to start as root; users are not root.
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service(find_driver()), options=options)
        self.driver.set_script_timeout(600)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)
