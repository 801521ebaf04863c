"""What the page's tests in a real browser share: python3 web/tests/X_test.py BUILD_WEB BUILD_NATIVE [SHOTS].

Headless Chromium (Debian's chromium and chromium-driver, driven by Selenium) opening build/web/kobu.html from
file://; the native tool beside, for the bytes the page must give and the TWL files it is given (tools/make_twl);
the checks counted, each failure said with what was seen.
"""


import functools
import os
import shutil
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

web_build, native_build = (os.path.abspath(p) for p in sys.argv[1:3])
shots = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
work = tempfile.mkdtemp(prefix="kobu-page-")
downloads = os.path.join(work, "downloads")
os.mkdir(downloads)
page_defaults = ["+G", "+D"]  # the page ticks GPX and the Survey of Israel's transformation by default; the tool does not

passed = failed = 0


def check(what, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print(f"FAILED: {what}" + (f"\n  {detail}" if detail else ""), flush=True)


def write(name, data):
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def make_twl(list_text, name):
    listing = write(name + ".txt", list_text.encode("cp1255") if isinstance(list_text, str) else list_text)
    twl = os.path.join(work, name)
    subprocess.run([os.path.join(native_build, "tools", "make_twl"), listing, twl], check=True)
    with open(twl, "rb") as f:
        return twl, f.read()


def native(name, data, flags):
    """The native tool's files for the TWL bytes and flags, and what it printed on standard output."""
    folder = tempfile.mkdtemp(dir=work)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    run = subprocess.run([os.path.join(native_build, "kobu"), *flags, name], cwd=folder, capture_output=True,
                         stdin=subprocess.DEVNULL)
    files = {}
    for file in sorted(os.listdir(folder)):
        if file != name:
            with open(os.path.join(folder, file), "rb") as f:
                files[file] = f.read()
    reports = [line.strip() for line in run.stdout.decode("latin-1").split("\r\n") if line.strip()]
    return files, reports


options = webdriver.ChromeOptions()
options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
for argument in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-sync",
                 "--disable-background-networking", "--disable-component-update", "--window-size=1280,1250",
                 "--lang=en-US", f"--user-data-dir={os.path.join(work, 'profile')}"):
    options.add_argument(argument)
if hasattr(os, "geteuid") and os.geteuid() == 0:
    options.add_argument("--no-sandbox")  # Chromium refuses to start as root without it; users are not root
options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                          "download.prompt_for_download": False})
options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"), options=options)
driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
# Room for a busy machine (CI runs the page beside the sanitizers and Wine): a drop of 5 MB goes to the page as a
# list of its bytes, and a wait that is met returns at once however long it may take.
driver.set_script_timeout(180)
wait = WebDriverWait(driver, 60)


def page_copy(name, change):
    """A copy of the page's folder with one change made to it, for the loading and policy tests."""
    folder = os.path.join(work, name)
    shutil.copytree(web_build, folder, ignore=shutil.ignore_patterns("CMakeFiles", "npm", "src", "web", "*.ninja"))
    change(folder)
    return folder


def open_page(folder=web_build, width=1280, language="en", fresh=True):
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": 1250 if width > 600 else 844, "deviceScaleFactor": 1,
                            "mobile": width <= 600})
    driver.get("file://" + os.path.join(folder, "kobu.html"))
    if fresh:
        driver.execute_script("localStorage.clear()")
        driver.get("file://" + os.path.join(folder, "kobu.html"))
    wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")
    if driver.execute_script("return document.documentElement.lang") != language:
        driver.find_element(By.ID, "language").click()


def set_switches(flags):
    """Ticks the boxes as the flags say, from the page's defaults."""
    wanted = {"W": True, "R": True, "K": True, "G": True, "C": False, "h": True, "D": True}
    for flag in flags:
        wanted[flag[1]] = flag[0] == "+"
    for box in driver.find_elements(By.CSS_SELECTOR, "#switches input"):
        if box.is_selected() != wanted[box.get_attribute("data-flag")]:
            box.click()


def sections_done(count):
    """Waits for the sections of `count` files, and for the first rows of every table drawn (the rest are made as
    they come near the screen)."""
    wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, "#results section.file")) == count and
               not d.find_element(By.ID, "status").text.startswith(("Reading", "קורא")) and
               d.execute_script("""return [...document.querySelectorAll('#results table.waypoints')]
                 .every((t) => t.querySelector('tbody tr[data-index]') !== null)"""))


def pick(*paths):
    driver.find_element(By.ID, "file").send_keys("\n".join(paths))
    sections_done(len(paths))


def drop(files):
    """Drops files made in the page: (name, bytes) pairs, as one drop."""
    driver.execute_script("""
      const transfer = new DataTransfer();
      for (const [name, bytes] of arguments[0]) transfer.items.add(new File([new Uint8Array(bytes)], name));
      document.querySelector('h1').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));""",
                          [[name, list(data)] for name, data in files])


# A cell's text as it reads where its column is shown: without the copy that narrow tables show under another column.
SHOWN = """const shown = (c) => [...c.childNodes].filter((n) => !(n.classList && n.classList.contains('under')))
  .map((n) => n.textContent).join('');"""


def section_view(index=0):
    return driver.execute_script(SHOWN + """
      const s = document.querySelectorAll('#results section.file')[arguments[0]];
      const all = (q) => [...s.querySelectorAll(q)];
      return { title: s.querySelector('h2').textContent,
               rows: all('tbody tr').map(r => Object.fromEntries([...r.cells].map(c => [c.className, shown(c)]))),
               problems: all('.problem').map(p => p.textContent),
               reports: all('.reports li').map(l => l.textContent),
               summary: (s.querySelector('.summary') || {}).textContent || '',
               links: all('.downloads li:not(.all) a').map(a => a.getAttribute('download')) };""", index)


def take_downloads(selector):
    """Clicks the links; gives the files saved, by name."""
    for file in os.listdir(downloads):
        os.remove(os.path.join(downloads, file))
    links = driver.find_elements(By.CSS_SELECTOR, selector)
    names = [link.get_attribute("download") for link in links]
    for link in links:
        link.click()
    deadline = time.time() + 20
    while time.time() < deadline and sorted(os.listdir(downloads)) != sorted(names):
        time.sleep(0.1)
    files = {}
    for name in names:
        path = os.path.join(downloads, name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                files[name] = f.read()
    return files



def screenshot(name):
    """The whole page, as tall as it is, at the width it has."""
    if shots:
        os.makedirs(shots, exist_ok=True)
        width, height = driver.execute_script(
            "return [window.innerWidth, document.documentElement.scrollHeight]")
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width <= 600})
        driver.save_screenshot(os.path.join(shots, name))


@functools.lru_cache(maxsize=None)
def axe_source():
    with open(os.path.join(web_build, "npm", "node_modules", "axe-core", "axe.min.js")) as f:
        return f.read()


def axe_violations():
    """What axe-core (from the page's npm libraries) finds wrong with the page as it stands: "rule: count" each; with
    the rule that a control's name holds the word it shows (voice control), which axe leaves off unless asked."""
    driver.execute_script(axe_source())
    driver.set_script_timeout(180)  # 30 files' sections take axe a while
    # (preload off: axe would fetch the style sheets, which the page's policy forbids)
    return driver.execute_async_script("""const done = arguments[0];
      axe.run(document, { preload: false, rules: { 'label-content-name-mismatch': { enabled: true } } })
        .then(r => done(r.violations.map(v => v.id + ': ' + v.nodes.length)));""")


def finish():
    """Closes the browser and the work folder, says the count, and ends the test with its status."""
    driver.quit()
    shutil.rmtree(work, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    sys.exit(0 if failed == 0 else 1)

