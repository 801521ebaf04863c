#!/usr/bin/python3
"""The page in a real browser, as a hiker would use it: python3 web/tests/page_test.py BUILD_WEB BUILD_NATIVE [PNG]

Opens build/web/kobu.html from file:// in headless Chromium (Debian's chromium and chromium-driver, driven by
Selenium), gives it TWL files through the file input, reads the table, the reports and the drawing, takes every
download and compares it byte for byte with what the native kobu writes for the same file and switches. Saves a
screenshot of the example walk (PNG, if named). Ends with "N passed, N failed".
"""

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
screenshot = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
work = tempfile.mkdtemp(prefix="kobu-page-")
downloads = os.path.join(work, "downloads")
os.mkdir(downloads)

passed = failed = 0


def check(what, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print(f"FAILED: {what}" + (f"\n  {detail}" if detail else ""), flush=True)


def make_twl(list_file, name):
    twl = os.path.join(work, name)
    subprocess.run([os.path.join(native_build, "tools", "make_twl"), list_file, twl], check=True)
    return twl


def native(twl, flags):
    """The native tool's files for the TWL file and flags, and what it printed on standard output."""
    folder = tempfile.mkdtemp(dir=work)
    name = os.path.basename(twl)
    shutil.copy(twl, os.path.join(folder, name))
    run = subprocess.run([os.path.join(native_build, "kobu"), *flags, name], cwd=folder, capture_output=True,
                         stdin=subprocess.DEVNULL)
    files = {}
    for file in sorted(os.listdir(folder)):
        if file != name:
            with open(os.path.join(folder, file), "rb") as f:
                files[file] = f.read()
    reports = [line.strip() for line in run.stdout.decode("latin-1").split("\r\n") if line.strip()]
    return files, reports


def wpt_positions(wpt):
    """Latitude and longitude of every waypoint line, as the waypoint file prints them."""
    lines = wpt.decode("latin-1").split("\r\n")[4:]
    return [tuple(field.strip() for field in line.split(",")[2:4]) for line in lines if line]


options = webdriver.ChromeOptions()
options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
for argument in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-sync",
                 "--disable-background-networking", "--disable-component-update", "--window-size=1280,1250",
                 f"--user-data-dir={os.path.join(work, 'profile')}"):
    options.add_argument(argument)
if hasattr(os, "geteuid") and os.geteuid() == 0:
    options.add_argument("--no-sandbox")  # Chromium refuses to start as root without it; users are not root
options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                          "download.prompt_for_download": False})
options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"), options=options)
driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
wait = WebDriverWait(driver, 20)


def set_switches(flags):
    """Ticks the boxes as the flags say, from the tool's defaults."""
    wanted = {"W": True, "R": True, "K": True, "G": False, "h": True, "D": False}
    for flag in flags:
        wanted[flag[1]] = flag[0] == "+"
    for box in driver.find_elements(By.CSS_SELECTOR, "#switches input"):
        if box.is_selected() != wanted[box.get_attribute("data-flag")]:
            box.click()


def give(twl, flags):
    """Opens the page afresh, ticks the switches and chooses the file; gives the table rows, reports and files."""
    driver.get("file://" + os.path.join(web_build, "kobu.html"))
    wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")
    set_switches(flags)
    driver.find_element(By.ID, "file").send_keys(twl)
    wait.until(lambda d: not d.find_element(By.ID, "result").get_property("hidden"))
    rows = [[cell.text for cell in row.find_elements(By.TAG_NAME, "td")]
            for row in driver.find_elements(By.CSS_SELECTOR, "#waypoints tbody tr")]
    reports = [item.text for item in driver.find_elements(By.CSS_SELECTOR, "#reports li")]
    for file in os.listdir(downloads):
        os.remove(os.path.join(downloads, file))
    links = driver.find_elements(By.CSS_SELECTOR, "#downloads a")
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
    return rows, reports, files


def compare(what, twl, flags):
    rows, reports, files = give(twl, flags)
    expected_files, expected_reports = native(twl, flags)
    check(f"{what}: the files offered", sorted(files) == sorted(expected_files),
          f"page {sorted(files)}, tool {sorted(expected_files)}")
    for name, expected in expected_files.items():
        check(f"{what}: {name} byte for byte", files.get(name) == expected)
    check(f"{what}: the reports shown", reports == expected_reports, f"page {reports}, tool {expected_reports}")
    return rows, files


# The example walk: twelve waypoints, the last with a Hebrew name in Windows-1255.
walk = make_twl(os.path.join(source, "examples", "old-city-walk.txt"), "old-city-walk.twl")
rows, files = compare("the example walk", walk, [])
check("the example walk: twelve rows", len(rows) == 12, f"{len(rows)} rows")
hebrew = b"\xE1\xF8\xE9\xEB\xFA \xE4\xF1\xE5\xEC\xE8\xEF".decode("cp1255")
check("the example walk: the Hebrew name", rows[-1][1] == hebrew if rows else False, rows[-1][1] if rows else "")
direction = driver.execute_script(
    "return getComputedStyle(document.querySelector('#waypoints tbody tr:last-child td:nth-child(2)')).direction")
check("the example walk: the Hebrew name runs right to left", direction == "rtl", direction)
positions = wpt_positions(files.get("old-city-walk.wpt", b""))
check("the example walk: positions as in the .wpt file", [tuple(row[3:5]) for row in rows] == positions,
      f"{[tuple(row[3:5]) for row in rows][:2]} ... against {positions[:2]} ...")
circles = driver.find_elements(By.CSS_SELECTOR, "#drawing circle.waypoint")
check("the example walk: a point of the drawing per waypoint", len(circles) == 12, f"{len(circles)} points")
titles = driver.execute_script("return [...document.querySelectorAll('#drawing circle title')].map(t => t.textContent)")
check("the example walk: names on hover", titles[:1] == ["1. Jaffa Gate"], f"{titles[:1]}")
scale = driver.find_element(By.CSS_SELECTOR, "#drawing text.scale").text
check("the example walk: a scale bar in metres", scale.endswith(" m") or scale.endswith(" km"), scale)
# Nothing may be fetched: the page's policy stops a request before it leaves.
blocked = driver.execute_async_script(
    "const done = arguments[0]; fetch('http://127.0.0.1:9/').then(() => done('sent'), () => done('blocked'));")
check("the page fetches nothing", blocked == "blocked", blocked)
if screenshot:
    driver.save_screenshot(screenshot)

# A file dropped on the page, anywhere: the same conversion.
driver.get("file://" + os.path.join(web_build, "kobu.html"))
wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")
with open(walk, "rb") as f:
    walk_bytes = list(f.read())
driver.execute_script("""
  const file = new File([new Uint8Array(arguments[0])], 'old-city-walk.twl');
  const transfer = new DataTransfer();
  transfer.items.add(file);
  document.querySelector('h1').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));""",
                      walk_bytes)
wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, "#waypoints tbody tr")) == 12)
check("a file dropped on the page: converted", driver.find_element(By.ID, "title").text == "old-city-walk.twl")

# A cut file: the report, and the waypoints read in full.
with open(walk, "rb") as f:
    whole = f.read()
cut = os.path.join(work, "cut.twl")
with open(cut, "wb") as f:
    f.write(whole[:len(whole) // 2])
rows, files = compare("a cut file", cut, [])
expected_rows = len(wpt_positions(native(cut, [])[0]["cut.wpt"]))
check("a cut file: the waypoints read in full", len(rows) == expected_rows, f"{len(rows)} rows, {expected_rows} written")

# Other switches: no KML, GPX, no altitudes, the Survey of Israel's transformation.
compare("the example walk with -K +G -h +D", walk, ["-K", "+G", "-h", "+D"])

errors = [entry["message"] for entry in driver.get_log("browser")
          if entry["level"] == "SEVERE" and "127.0.0.1:9" not in entry["message"]]
check("no error in the browser's console", errors == [], "\n  ".join(errors))
driver.quit()
shutil.rmtree(work, ignore_errors=True)
print(f"{passed} passed, {failed} failed")
sys.exit(0 if failed == 0 else 1)
