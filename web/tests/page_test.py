#!/usr/bin/python3
"""The page in a real browser, as a hiker would use it: python3 web/tests/page_test.py BUILD_WEB BUILD_NATIVE [SHOTS]

Opens build/web/kobu.html from file:// in headless Chromium (Debian's chromium and chromium-driver, driven by
Selenium) and gives it TWL files through the file input and by dropping them, as a person does: the downloads are
compared byte for byte with what the native kobu writes for the same file and switches, the .zip of them all too.
Saves screenshots at 1280 and 390 px, in English and in Hebrew, into the folder SHOTS if named. Runs axe-core (from
the page's npm libraries in BUILD_WEB/npm) in both languages. Ends with "N passed, N failed".
"""


import csv
import functools
import http.server
import io
import math
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

from PIL import Image

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

from page_support import *  # noqa: F401,F403 (the browser, the tools and the checks)


def wpt_positions(wpt):
    lines = wpt.decode("latin-1").split("\r\n")[4:]
    return [tuple(field.strip() for field in line.split(",")[2:4]) for line in lines if line]


def geodesic_legs(positions):
    """Metres of each leg between (latitude, longitude) texts: the geodesic on WGS 84, as PROJ's geod computes it."""
    lines = "".join(f"{a[0]} {a[1]} {b[0]} {b[1]}\n" for a, b in zip(positions, positions[1:]))
    run = subprocess.run(["geod", "-I", "+ellps=WGS84", "-f", "%.12f", "-F", "%.6f"], input=lines.encode(),
                         capture_output=True, check=True)
    return [float(line.split()[2]) for line in run.stdout.decode().splitlines()]


def walk_legs():
    """Metres of each leg of the first section's walk, as the page computed them."""
    return driver.execute_script("""const along = Kobu.state.entries[0].walk.along;
      return along.slice(1).map((metres, i) => metres - along[i]);""")


def page_length(metres):
    """A length as the English page writes it: whole metres, rounded, below a kilometre; kilometres above."""
    if round(metres) >= 1000:
        return f"{metres / 1000:.{2 if metres < 10000 else 1}f}".rstrip("0").rstrip(".") + " km"
    return f"{round(metres):,} m"


with open(os.path.join(source, "examples", "old-city-walk.txt"), "rb") as f:
    example_list = f.read()
walk, walk_bytes = make_twl(example_list, "old-city-walk.twl")
hebrew_name = b"\xE1\xF8\xE9\xEB\xFA \xE4\xF1\xE5\xEC\xE8\xEF".decode("cp1255")
png = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000010000000100806000000") + bytes(range(256)) * 8


# --- The example walk: the table, the drawing, the files ------------------------------------------------------------
open_page()
check("GPX is on by default", driver.find_element(By.CSS_SELECTOR, "[data-flag=G]").is_selected())
pick(walk)
view = section_view()
expected_files, _ = native("old-city-walk.twl", walk_bytes, page_defaults)
files = take_downloads("#results .downloads li:not(.all) a")
check("the example walk: the files offered", sorted(files) == sorted(expected_files), f"{sorted(files)}")
for name, expected in expected_files.items():
    check(f"the example walk: {name} byte for byte", files.get(name) == expected)
check("the example walk: twelve rows", len(view["rows"]) == 12, f"{len(view['rows'])} rows")
check("the example walk: positions as in the .wpt file",
      [(row["latitude"], row["longitude"]) for row in view["rows"]] ==
      wpt_positions(expected_files["old-city-walk.wpt"]))
check("the example walk: the Hebrew name", view["rows"][-1]["name"] == hebrew_name, view["rows"][-1]["name"])
hebrew_cell = driver.execute_script("""const b = document.querySelector('tbody tr:last-child td.name bdi');
  return [b.lang, getComputedStyle(b).direction];""")
check("the example walk: the Hebrew name marked Hebrew, right to left", hebrew_cell == ["he", "rtl"], hebrew_cell)
check("the example walk: length, climb and descent", "Walk:" in view["summary"] and "Climb" in view["summary"],
      view["summary"])
drawing = driver.execute_script("""const d = document.querySelector('.drawing');
  return { numbers: [...d.querySelectorAll('.number')].map(t => t.textContent),
           start: d.querySelectorAll('.start').length, end: d.querySelectorAll('.end').length,
           labels: [...d.querySelectorAll('.end-label')].map(t => t.textContent),
           scale: d.querySelector('text.scale').textContent };""")
check("the drawing: every point numbered as in the table",
      drawing["numbers"] == [str(n) for n in range(1, 13)], drawing["numbers"])
check("the drawing: start and end marked", drawing["start"] == 1 and drawing["end"] == 1 and
      drawing["labels"] == ["Start", "End"], drawing)
check("the drawing: a scale bar", drawing["scale"].endswith((" m", " km")), drawing["scale"])
styled = driver.execute_script("""const style = (q) => getComputedStyle(document.querySelector(q));
  const inside = (svg) => [...svg.querySelectorAll('text')].every((t) => { const b = t.getBBox();
    const v = svg.viewBox.baseVal; return b.x >= 0 && b.y >= 0 && b.x + b.width <= v.width && b.y + b.height <= v.height; });
  return [style('.drawing .route').fill, style('.drawing .route').strokeWidth, style('.profile-drawing .climb').fill,
          inside(document.querySelector('.drawing')), inside(document.querySelector('.profile-drawing'))];""")
check("the drawing and the profile: routes drawn as lines, every label inside its picture",
      styled[0] == "none" and styled[1] != "0px" and styled[2] == "none" and styled[3] and styled[4], styled)


def tap_near(number, dx=0, dy=0):
    """A tap dx, dy CSS pixels from the centre of the point numbered so, on the drawing."""
    driver.execute_script("""const d = document.querySelector('.drawing');
      const box = [...d.querySelectorAll('.number')][arguments[0] - 1].getBoundingClientRect();
      const at = { clientX: box.x + box.width / 2 + arguments[1], clientY: box.y + box.height / 2 + arguments[2],
                   bubbles: true };
      d.dispatchEvent(new PointerEvent('pointerdown', at));
      d.dispatchEvent(new MouseEvent('click', at));""", number, dx, dy)


def shown_point():
    return driver.execute_script(SHOWN + """const callout = document.querySelector('.drawing .callout');
      const row = document.querySelector('tbody tr.current td.name');
      return [getComputedStyle(callout).display === 'none' ? '' : callout.textContent, row ? shown(row) : ''];""")


tap_near(2, 9, -9)  # a finger lands beside the point, not on it
check("the drawing: a tap near a point shows its name and marks its row",
      shown_point() == ["2. Tower of David, Citadel", "Tower of David, Citadel"], shown_point())
labels_clear = driver.execute_script("""const d = document.querySelector('.drawing');
  const numbers = [...d.querySelectorAll('.number')].map(t => t.getBBox());
  return [...d.querySelectorAll('.end-label')].every((label) => { const b = label.getBBox();
    return numbers.every((n) => n.x + n.width < b.x || b.x + b.width < n.x || n.y + n.height < b.y || b.y + b.height < n.y); });""")
check("the drawing: Start and End cover no point", labels_clear)
stops = driver.execute_script("""return [...document.querySelectorAll('#results .walk [tabindex], #results .walk a,'
  + ' #results .walk button')].filter(e => e.closest('figure') && e.tabIndex >= 0).length""")
check("the drawing: one tab stop", stops == 1, stops)
named = [(f.get_attribute("class"), f.accessible_name, f.find_element(By.TAG_NAME, "figcaption").text)
         for f in driver.find_elements(By.CSS_SELECTOR, "#results figure")]
check("the drawing's and the profile's figures each named by its caption",
      len(named) == 2 and all(name == caption != "" for _, name, caption in named), named)
svg_drawing = driver.find_element(By.CSS_SELECTOR, ".drawing")
driver.execute_script("arguments[0].focus()", svg_drawing)
svg_drawing.send_keys(Keys.END)
spoken = driver.execute_script("return document.querySelector('.map [aria-live]').textContent")
check("the drawing: End goes to the last point, said aloud with its altitude",
      shown_point()[0] == f"12. {hebrew_name}" and spoken.startswith(f"12. {hebrew_name}"), [shown_point(), spoken])
svg_drawing.send_keys(Keys.ARROW_LEFT, Keys.ARROW_LEFT)
check("the drawing: the arrow keys step from point to point, marking the row",
      shown_point()[1] == view["rows"][9]["name"], shown_point())
svg_drawing.send_keys(Keys.HOME)
spoken = driver.execute_script("return document.querySelector('.map [aria-live]').textContent")
check("the drawing: Home goes to the first point", spoken == "1. Jaffa Gate, 772 m", spoken)
blocked = driver.execute_async_script(
    "const done = arguments[0]; fetch('http://127.0.0.1:9/').then(() => done('sent'), () => done('blocked'));")
check("the page fetches nothing", blocked == "blocked", blocked)
screenshot("page-1280-en.png")

# --- The picture against known geometry ------------------------------------------------------------------------------
# Two legs of 1 km on the grid's central meridian, where grid north is true north: north from A to B, then east to
# C; altitudes 700, none, 1,800 m.
legs, legs_bytes = make_twl("A | 170252 | 1100000 | 700 | \nB | 170252 | 1101000 | 0 | \nC | 171252 | 1101000 | 1800 | \n",
                            "legs.twl")
open_page()
pick(legs)
drawn = driver.execute_script("""const d = document.querySelector('#results .drawing');
  const at = [...d.querySelectorAll('text.number')].map((t) => [Number(t.getAttribute('x')), Number(t.getAttribute('y'))]);
  const bar = d.querySelector('line.scale');
  const profile = document.querySelector('#results .profile-drawing');
  return { at, bar: Number(bar.getAttribute('x2')) - Number(bar.getAttribute('x1')),
           scale: d.querySelector('text.scale').textContent,
           heights: [...profile.querySelectorAll('text.number')].map((t) => [t.textContent, Number(t.getAttribute('y'))]),
           labels: [...profile.querySelectorAll('.axis-label')].map((t) => [t.textContent, Number(t.getAttribute('y'))]) };""")
(ax, ay), (bx, by), (cx, cy) = drawn["at"]
north_leg, east_leg = math.hypot(bx - ax, by - ay), math.hypot(cx - bx, cy - by)
check("the drawing: north up and east to the right", by < ay and abs(bx - ax) < 0.5 and cx > bx and abs(cy - by) < 0.5,
      drawn["at"])
check("the drawing: equal legs north and east drawn equal", abs(north_leg / east_leg - 1) < 0.01,
      [north_leg, east_leg])
legs_positions = wpt_positions(native("legs.twl", legs_bytes, page_defaults)[0]["legs.wpt"])
legs_metres = geodesic_legs(legs_positions)
check("the drawing: a scale bar of 200 m, as long as 200 m of the legs",
      drawn["scale"] == "200 m" and abs(drawn["bar"] / north_leg - 200 / legs_metres[0]) < 0.005,
      [drawn["scale"], drawn["bar"], north_leg])
check("the profile: the highest point highest, its altitude the top label",
      [number for number, _ in drawn["heights"]] == ["1", "3"] and drawn["heights"][1][1] < drawn["heights"][0][1] and
      drawn["labels"][0][0] == "1,800 m" and drawn["labels"][1][0] == "700 m" and
      drawn["labels"][0][1] < drawn["labels"][1][1], drawn)
view = section_view()
check("a walk of known length: the summary and each row's distance from the start; a climb in metres",
      f"Walk: {page_length(sum(legs_metres))}," in view["summary"] and "Climb 1,100 m, descent 0 m." in view["summary"] and
      [row["fromStart"] for row in view["rows"]] == ["0 m", page_length(legs_metres[0]), page_length(sum(legs_metres))],
      [view["summary"], [row["fromStart"] for row in view["rows"]], legs_metres])


def tap(number, dx, dy):
    """A tap dx, dy CSS pixels from the centre of the point numbered so; the point it shows, or ''."""
    tap_near(number, dx, dy)
    return shown_point()[0]


reach = [tap(2, 10, 10), tap(2, 13, 13)]  # 14.1 and 18.4 px from B, the other points far
check("the drawing: a tap within 16 px of a point shows it, one beyond shows none", reach == ["2. B", ""], reach)
svg_drawing = driver.find_element(By.CSS_SELECTOR, ".drawing")
driver.execute_script("arguments[0].focus()", svg_drawing)
svg_drawing.send_keys(Keys.ARROW_DOWN)
down = shown_point()[0]
svg_drawing.send_keys(Keys.ARROW_UP)
up = shown_point()[0]
webdriver.ActionChains(driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
left = driver.execute_script("""return getComputedStyle(document.querySelector('.drawing .callout')).display""")
check("the drawing: Down one point on, Up one back; leaving it by the keys leaves no callout",
      [down, up, left] == ["2. B", "1. A", "none"], [down, up, left])

# The example walk: every row's distance from the start as an independent computation gives it, rounded.
open_page()
pick(walk)
positions = wpt_positions(native("old-city-walk.twl", walk_bytes, page_defaults)[0]["old-city-walk.wpt"])
example_legs = geodesic_legs(positions)
along = [sum(example_legs[:i]) for i in range(len(positions))]
shown_along = [row["fromStart"] for row in section_view()["rows"]]
check("the example walk: each distance from the start as PROJ's geodesics between the .wpt positions give it",
      shown_along == [page_length(m) for m in along], [shown_along, [page_length(m) for m in along]])
off = max(abs(page - proj) for page, proj in zip(walk_legs(), example_legs))
check("the example walk: every leg within 1 mm of PROJ's geodesic on WGS 84", off < 0.001, off)

# The grid from north to south, 400 km, where a sphere's great circle is 0.2 % off the ellipsoid's geodesic.
far, far_bytes = make_twl("North | 200000 | 1290000 | 100 | \nSouth | 140000 | 890000 | 900 | \n", "far.twl")
pick(far)
far_legs = geodesic_legs(wpt_positions(native("far.twl", far_bytes, page_defaults)[0]["far.wpt"]))
far_view = section_view()
check("a walk of 400 km: its length as the geodesic on WGS 84, in the summary and the table",
      f"Walk: {page_length(far_legs[0])}," in far_view["summary"] and
      far_view["rows"][1]["fromStart"] == page_length(far_legs[0]) and abs(walk_legs()[0] - far_legs[0]) < 0.001,
      [far_view["summary"], far_view["rows"][1]["fromStart"], far_legs, walk_legs()])
profile_end = driver.execute_script("""const labels = [...document.querySelectorAll('#results .profile-drawing .axis-label')];
  return labels.map((t) => t.textContent);""")
check("a walk of 400 km: the profile's end its length", page_length(far_legs[0]) in profile_end, profile_end)
pick(far, legs)
overview_lengths = driver.execute_script("""return [...document.querySelectorAll('#results .overview tbody tr')]
  .map((r) => r.cells[2].textContent);""")
check("a walk of 400 km: the overview's length the same", overview_lengths[0] == page_length(far_legs[0]),
      [overview_lengths, far_legs])

# --- What became of a file, from the tool's reports -------------------------------------------------------------------
# Two waypoints off the grid, two on it, and the file cut inside its fifth record: converted with problems, never
# "not a TWL file"; a file of two waypoints both off the grid: both counted.
mixed, mixed_bytes = make_twl("A | 171656 | 1131553 | 700 | \nFar | 2147483647 | 2147483647 | 0 | \n"
                              "C | 171731 | 1131498 | 710 | \nFar | 2147483647 | 2147483647 | 0 | \n"
                              "E | 171845 | 1131753 | 760 | a description\n", "mixed.twl")
all_off, all_off_bytes = make_twl("Far | 2147483647 | 2147483647 | 0 | \nFarther | 2147483646 | 2147483646 | 0 | \n",
                                  "off.twl")
# A record is 74 bytes and its two texts: the cut falls 5 bytes into the fifth, so that two waypoints are read and
# two lie off the grid.
outcome_cases = [("mixed.twl", mixed_bytes[:-(74 + len("E") + len("a description")) + 5],
                  "mixed.twl: converted with problems.", "Converted with problems"),
                 ("off.twl", all_off_bytes, "off.twl: no waypoints: all 2 left out.", "No waypoints: all 2 left out")]
for name, data, status_text, said in outcome_cases:
    open_page()
    drop([(name, data)])
    sections_done(1)
    status = driver.find_element(By.ID, "status").text
    problems = section_view()["problems"]
    check(f"{name}: the status and the section say what became of it",
          status == status_text and any(p.startswith(said) for p in problems), [status, problems])

# Tabs and line breaks in a name come through the page's JSON.
controls, _ = make_twl("Tab\\x09here | 171656 | 1131553 | 700 | line\\x0Abreak\n"
                       "Unit\\x1Fsep\\x01 | 171700 | 1131600 | 700 | \\x1E\\x7F\n", "controls.twl")
open_page()
pick(controls)
rows = section_view()["rows"]
check("a tab and a line break come through the page's JSON",
      rows[0]["name"] == "Tab\there" and rows[0]["description"].splitlines() == ["line", "break"], rows)
check("the bytes 0x01, 0x1E, 0x1F and 0x7F in a name and a description: left out, as the tool's files leave them",
      len(rows) == 2 and (rows[1]["name"], rows[1]["description"]) == ("Unitsep", ""), rows)

# The largest TWL file there can be, and one byte more: the page reads as far as the tool does.
largest_list = "".join(f"{'N' * 252}{i:03d} | {171656 + i} | 1131553 | 700 | {'d' * 255}\n" for i in range(255))
largest, largest_bytes = make_twl(largest_list, "largest.twl")
for what, data in (("the largest file", largest_bytes), ("the largest file and one byte more", largest_bytes + b"\0")):
    open_page()
    drop([("largest.twl", data)])
    sections_done(1)
    expected_reports = native("largest.twl", data, page_defaults)[1]
    reports = section_view()["reports"]
    check(f"{what}: the page's reports are the tool's", reports == expected_reports, [reports, expected_reports])

# --- Never a stale result -------------------------------------------------------------------------------------------
changed_path = write("walk.twl", walk_bytes)
open_page()
pick(changed_path)
cut_bytes = walk_bytes[:len(walk_bytes) // 2]
write("walk.twl", cut_bytes)  # exported again from the GPS program, smaller, under the same name
pick(changed_path)
_, cut_reports = native("walk.twl", cut_bytes, page_defaults)
view = section_view()
check("the same file picked again after it changed: its new content", view["reports"] == cut_reports and
      len(view["rows"]) < 12, f"{len(view['rows'])} rows, {view['reports']}")

stale_cases = [
    ("a large file, then at once a small one",
     lambda: (drop([("large.twl", walk_bytes + bytes(5_000_000))]), drop([("small.twl", cut_bytes)])), "small.twl"),
    ("a file picked, then another dropped",
     lambda: (driver.find_element(By.ID, "file").send_keys(walk), drop([("dropped.twl", cut_bytes)])),
     "dropped.twl"),
]
for what, action, last in stale_cases:
    open_page()
    action()
    sections_done(1)
    time.sleep(0.3)  # a stale result would land now
    view = section_view()
    check(f"{what}: the last file's result", view["title"] == last and len(driver.find_elements(
        By.CSS_SELECTOR, "#results section.file")) == 1, view["title"])

open_page()
pick(walk)
driver.execute_script("""
  const failing = { name: 'vanished.twl', slice: () => ({
    arrayBuffer: () => Promise.reject(new DOMException('gone', 'NotFoundError')) }) };
  const event = new Event('drop', { bubbles: true });
  Object.defineProperty(event, 'dataTransfer', { value: { files: [failing] } });
  document.body.dispatchEvent(event);""")
sections_done(1)
view = section_view()
check("a read that fails: said plainly, the previous result gone",
      view["title"] == "vanished.twl" and view["rows"] == [] and view["links"] == [] and
      any("Could not read" in p for p in view["problems"]), view)

# --- Hostile text shown, never run -----------------------------------------------------------------------------------
payloads = ['<img src=x onerror="window.hit=1">', '<script>window.hit=1</script>', '"><svg onload=window.hit=1>',
            "javascript:window.hit=1", "</bdi><b>bold</b>", "&lt;b&gt;", "\u202Egpj.lwt", "{{7*7}}${7*7}",
            "<style>body{display:none}</style>", "<a href=x>link</a>"]
rows = "".join(f"{p.replace('|', '/')} | {171656 + i} | 1131553 | 700 | {p.replace('|', '/')}\n"
               for i, p in enumerate(payloads))
hostile, hostile_bytes = make_twl(rows.encode("utf-8"), "hostile.twl")
without_csp = page_copy("no-csp", lambda folder: open(os.path.join(folder, "kobu.html"), "w").write(
    open(os.path.join(web_build, "kobu.html")).read().replace('http-equiv="Content-Security-Policy"', 'name="x"')))
for folder, label in ((web_build, "with the policy"), (without_csp, "without the policy")):
    open_page(folder)
    drop([(name, hostile_bytes) for name in ['<img src=x onerror="window.hit=1">.twl', "holiday\u202Egpj.twl"]])
    sections_done(2)
    state = driver.execute_script("""return { hit: window.hit === 1,
      made: document.querySelectorAll('#results img, #results script, #results svg svg, #results b, #results style,'
        + ' #results a:not([download]):not([href^="geo:"]):not([href^="#file-"])').length,
      links: [...document.querySelectorAll('#results a[href^="geo:"]')].every(a => /^geo:-?[0-9.]+,-?[0-9.]+$/.test(a.getAttribute('href'))),
      names: [...document.querySelectorAll('#results tbody td.name')].map(c => c.firstChild.textContent),
      titles: [...document.querySelectorAll('#results h2 > bdi')].map(b => b.textContent) };""")
    check(f"hostile texts {label}: nothing run, no element made, the map links only positions",
          not state["hit"] and state["made"] == 0 and state["links"], state)
    check(f"hostile texts {label}: shown as they are", state["names"][:len(payloads)] == payloads, state["names"])
    check(f"hostile names {label}: isolated in the titles",
          state["titles"] == ['<img src=x onerror="window.hit=1">.twl', "holiday\u202Egpj.twl"], state["titles"])

# --- Several files, and the .zip --------------------------------------------------------------------------------------
open_page()
drop([("old-city-walk.twl", walk_bytes), ("half.twl", cut_bytes), ("old-city-walk.twl", walk_bytes)])
sections_done(3)
titles = [section_view(i)["title"] for i in range(3)]
check("several files: a section each, in order", titles == ["old-city-walk.twl", "half.twl", "old-city-walk.twl"],
      titles)
archive = take_downloads("#all a")
check("several files: one .zip", list(archive) == ["kobu-files.zip"], list(archive))
with zipfile.ZipFile(io.BytesIO(archive.get("kobu-files.zip", b"PK\x05\x06" + bytes(18)))) as z:
    entries = {name: z.read(name) for name in z.namelist()}
expected = {}
for folder, (name, data) in zip(["old-city-walk.twl", "half.twl", "3 old-city-walk.twl"],
                                [("old-city-walk.twl", walk_bytes), ("half.twl", cut_bytes),
                                 ("old-city-walk.twl", walk_bytes)]):
    for file, content in native(name, data, page_defaults)[0].items():
        expected[f"{folder}/{file}"] = content
check("the .zip: a folder per input where names clash, each file the tool's bytes", entries == expected,
      f"{sorted(entries)} against {sorted(expected)}")

# A file that is no TWL file among them: nothing of it in the .zip, though the tool wrote files for it.
photo_files = native("photo.twl", png, page_defaults)[0]
open_page()
drop([("old-city-walk.twl", walk_bytes), ("photo.twl", png)])
sections_done(2)
with zipfile.ZipFile(io.BytesIO(take_downloads("#all a").get("kobu-files.zip", b"PK\x05\x06" + bytes(18)))) as z:
    zipped = {name: z.read(name) for name in z.namelist()}
check("the .zip: a file that is no TWL file left out, only the walk's files in it",
      zipped == native("old-city-walk.twl", walk_bytes, page_defaults)[0], [sorted(zipped), sorted(photo_files)])

# --- The .zip as every unzip reads it: Hebrew names, names that differ only in case ----------------------------------
hebrew_file = "\u05d8\u05d9\u05d5\u05dc.twl"  # "trip" in Hebrew
drop([(hebrew_file, walk_bytes), ("North.twl", cut_bytes), ("north.twl", cut_bytes)])
sections_done(3)
archive = take_downloads("#all a").get("kobu-files.zip", b"")
zip_path = write("names.zip", archive)
with zipfile.ZipFile(zip_path) as z:
    made_on = {info.create_system for info in z.infolist()}
    names = sorted(z.namelist())
    modes = {info.external_attr for info in z.infolist()}
check("the .zip: made on Unix, each a plain file readable by all in the Unix half of its attributes",
      made_on == {3} and modes == {0o100644 << 16}, [made_on, modes])
check("the .zip: a case clash is a clash, each input in its folder, folders told apart in any case",
      names == sorted(f"{folder}/{base}.{ext}" for folder, base in
                      [(hebrew_file, "\u05d8\u05d9\u05d5\u05dc"), ("North.twl", "North"), ("3 north.twl", "north")]
                      for ext in ("wpt", "rte", "kml", "gpx")), names)
listing = subprocess.run(["unzip", "-Z1", zip_path], capture_output=True).stdout.decode("utf-8", "replace")
check("Debian's unzip lists the Hebrew names the single downloads get",
      f"{hebrew_file}/\u05d8\u05d9\u05d5\u05dc.gpx" in listing.splitlines(), listing)
# On the English page a Hebrew file name reads left to right as the page does, so that its extension comes last.
name_order = driver.execute_script("""const title = document.querySelector('#results h2 bdi');
  const range = document.createRange(); range.selectNodeContents(title);
  const at = (i) => { range.setStart(title.firstChild, i); range.setEnd(title.firstChild, i + 1);
    return range.getBoundingClientRect().x; };
  return at(title.textContent.length - 1) > at(0);""")
check("a Hebrew file name on the English page: its extension last, to the right", name_order)

# --- What became of several files, counted -------------------------------------------------------------------------
drop([("old-city-walk.twl", walk_bytes), ("half.twl", cut_bytes), ("photo.twl", png)])
sections_done(3)
status = driver.find_element(By.ID, "status").text
check("several files: the status counts what happened", status == "1 converted, 1 with problems, 1 not a TWL file.",
      status)

# --- Climb and descent across waypoints without altitude --------------------------------------------------------------
# 700 m, none, 800 m, none, 600 m: each known altitude against the last known one, 100 m up and 200 m down.
gaps, _ = make_twl("A | 170000 | 1100000 | 700 | \nB | 170100 | 1100000 | 0 | \nC | 170200 | 1100000 | 800 | \n"
                   "D | 170300 | 1100000 | 0 | \nE | 170400 | 1100000 | 600 | \n", "gaps.twl")
pick(gaps)
summary = section_view()["summary"]
check("climb and descent compare each known altitude with the last known one",
      "Climb 100 m, descent 200 m." in summary, summary)

# --- One waypoint: no distance, so no scale bar; numbers left to right in Hebrew --------------------------------------
single, _ = make_twl("Below the sea | 170000 | 1100000 | -209 | \n", "single.twl")
open_page(language="he")
pick(single)
section_view()
facts = driver.execute_script("""const cell = document.querySelector('#results tbody td.altitude');
  return [document.querySelectorAll('#results .drawing .scale').length, cell.textContent, getComputedStyle(cell).direction];""")
check("one waypoint: no scale bar", facts[0] == 0, facts)
check("a negative altitude reads left to right in Hebrew", facts[1:] == ["-209", "ltr"], facts)
open_page()
pick(single, walk)
alone = driver.execute_script("""return [document.querySelector('#results section.file .summary').textContent,
  document.querySelector('#results .overview tbody tr').cells[2].textContent,
  document.querySelectorAll('#file-0 .profile').length]""")
check("one waypoint: no walk, so no length, in the summary nor in the overview, and no profile",
      alone == ["One waypoint converted.", "", 0], alone)

# --- The CSV table and the Israeli TM Grid -------------------------------------------------------------------------
set_switches(["+C"])
pick(walk)
view = section_view()
expected_files, _ = native("old-city-walk.twl", walk_bytes, page_defaults + ["+C"])
files = take_downloads("#results .downloads li:not(.all) a")
check("+C: the CSV table offered, byte for byte", files.get("old-city-walk.csv") == expected_files["old-city-walk.csv"])
table_rows = list(csv.reader(io.StringIO(expected_files["old-city-walk.csv"].decode("utf-8-sig"), newline="")))[1:]
shown_grids = [row["grid"].split() + row["itm"].split() for row in view["rows"]]
check("+C: each row's own grid position and Israeli TM Grid as in the CSV table",
      shown_grids == [row[6:10] for row in table_rows],
      f"{shown_grids[:2]} against {[row[6:10] for row in table_rows][:2]}")
set_switches([])

# --- Not a TWL file, no waypoint, nothing switched on ----------------------------------------------------------------
random_bytes = bytes((i * 7919 + 13) % 256 for i in range(5000))
# What the section says, and what the status (read aloud) says of the one file, in the counted status's words.
not_twl_cases = [("a PNG", "photo.twl", png, "Not a TWL file", "not a TWL file"),
                 ("random bytes", "noise.twl", random_bytes, "Not a TWL file", "not a TWL file"),
                 ("an empty file", "empty.twl", b"", "Not a TWL file", "not a TWL file"),
                 ("a file cut in its header", "head.twl", walk_bytes[:10], "Not a TWL file", "not a TWL file"),
                 ("a list of no waypoint", "none.twl", bytes(21), "No waypoints: this file holds none",
                  "no waypoints")]
huge = os.path.join(work, "huge.twl")  # 3 GB, sparse: the page reads its first bytes only
with open(huge, "wb") as f:
    f.truncate(3 * 1024 ** 3)
not_twl_cases.append(("a file of 3 GB", huge, None, "Not a TWL file", "not a TWL file"))
for what, name, data, message, outcome in not_twl_cases:
    open_page()
    if data is None:
        pick(name)
    else:
        drop([(name, data)])
        sections_done(1)
    view = section_view()
    offered = driver.find_elements(By.CSS_SELECTOR, "#results a[download]")
    check(f"{what}: said, nothing offered", any(p.startswith(message) for p in view["problems"]) and offered == [] and
          view["rows"] == [], view)
    status = driver.find_element(By.ID, "status").text
    check(f"{what}: the status says what became of it", status == f"{os.path.basename(name)}: {outcome}.", status)
open_page()
set_switches(["-W", "-R", "-K", "-G"])
drop([("old-city-walk.twl", walk_bytes)])
sections_done(1)
check("every output off: the page says why nothing is offered",
      "switched off" in driver.find_element(By.CSS_SELECTOR, "#results .file .note").text)

# --- Download names --------------------------------------------------------------------------------------------------
long_base = "ש" * 120  # 240 bytes of UTF-8
name_cases = [(".twl", ["waypoints.wpt", "waypoints.rte", "waypoints.kml", "waypoints.gpx"]),
              (long_base + ".twl", None)]
for name, wanted in name_cases:
    open_page()
    drop([(name, walk_bytes)])
    sections_done(1)
    saved = take_downloads("#results .downloads li:not(.all) a")
    names = sorted(saved)
    if wanted is not None:
        check(f"download names of {name!r}: a base name", names == sorted(wanted), names)
    else:
        check("download names of a 244-byte name: cut, the extension kept, saved",
              len(saved) == 4 and all(len(n.encode()) <= 200 and n.startswith("ששש") for n in names) and
              sorted(n[-4:] for n in names) == [".gpx", ".kml", ".rte", ".wpt"], names)

# --- Switches, language, layout, accessibility -------------------------------------------------------------------------
open_page()
button = driver.execute_script("""const b = document.getElementById('language');
  return [b.textContent, b.getAttribute('aria-label'), b.title]""")
check("the language button: its name is its visible text, what it does in its title",
      button == ["עברית", None, "Show the page in Hebrew"], button)
check("the Survey of Israel's transformation is on by default", driver.find_element(By.CSS_SELECTOR, "[data-flag=D]")
      .is_selected())
set_switches(["-K", "-D"])
open_page(fresh=False)
kept = {box.get_attribute("data-flag"): box.is_selected()
        for box in driver.find_elements(By.CSS_SELECTOR, "#switches input")}
check("the switches are remembered",
      kept == {"W": True, "R": True, "K": False, "G": True, "C": False, "h": True, "D": False}, kept)
set_switches([])

long_word, long_word_bytes = make_twl(("W" * 255 + " | 171656 | 1131553 | 700 | " + "d" * 250 + "\n").encode(),
                                      "word.twl")
for language in ("en", "he"):
    for width in (1280, 390):
        open_page(width=width, language=language)
        page = driver.execute_script("return [document.documentElement.dir, document.title]")
        if language == "he":
            check(f"Hebrew at {width} px: right to left, in Hebrew", page[0] == "rtl" and "קובו" in page[1], page)
        pick(walk)
        if width == 390:
            wide = driver.execute_script(
                "return [document.documentElement.scrollWidth, document.documentElement.clientWidth]")
            check(f"390 px, {language}: no sideways scrolling", wide[0] <= wide[1], wide)
            order = driver.execute_script("""const f = document.querySelector('.walk figure').getBoundingClientRect();
              return f.top < document.querySelector('.walk table').getBoundingClientRect().top;""")
            check(f"390 px, {language}: the drawing before the table", order)
        biggest = driver.execute_script("""const links = [...document.querySelectorAll('#results .downloads a')];
          const area = (a) => { const r = a.getBoundingClientRect(); return r.width * r.height; };
          const first = links[0];
          return [first.getAttribute('download'), links.every((a) => area(a) <= area(first))];""")
        check(f"{width} px, {language}: the GPX first and the biggest of the downloads",
              biggest == ["old-city-walk.gpx", True], biggest)
        loop_drawing = driver.find_element(By.CSS_SELECTOR, ".drawing")
        driver.execute_script("arguments[0].focus()", loop_drawing)
        loop_drawing.send_keys(Keys.END)
        stepped = driver.execute_script("""const b = document.querySelector('.drawing .callout rect').getBBox();
          return [document.querySelector('.map [aria-live]').textContent,
                  b.x >= 0 && b.y >= 0 && b.x + b.width <= 400 && b.y + b.height <= 400,
                  document.querySelectorAll('#results .profile').length];""")
        check(f"{width} px, {language}: End steps to the last point, said aloud, its callout inside; a profile",
              stepped[0] == f"12. {hebrew_name}" and stepped[1] and stepped[2] == 1, stepped)
        screenshot(f"page-{width}-{language}.png")
        violations = axe_violations()
        check(f"axe-core at {width} px, {language}: no violation", violations == [], violations)
        if width == 390 and language == "en":
            drop([("word.twl", long_word_bytes)])
            wait.until(lambda d: section_view()["title"] == "word.twl")
            wide = driver.execute_script(
                "return [document.documentElement.scrollWidth, document.documentElement.clientWidth]")
            check("390 px: a 255-character word wraps", wide[0] <= wide[1], wide)
            word_drawing = driver.find_element(By.CSS_SELECTOR, ".drawing")
            driver.execute_script("arguments[0].focus()", word_drawing)
            inside = driver.execute_script("""const d = document.querySelector('.drawing');
              const b = d.querySelector('.callout rect').getBBox();
              return [b.x >= 0 && b.y >= 0 && b.x + b.width <= 400 && b.y + b.height <= 400, b.width, b.height];""")
            check("a 255-character name: its callout inside the drawing, over several lines", inside[0] and
                  inside[2] > 30, inside)
open_page(width=1280)
drop([("word.twl", long_word_bytes)])
sections_done(1)
wide = driver.execute_script("return [document.documentElement.scrollWidth, document.documentElement.clientWidth]")
check("1280 px: a 255-character word wraps", wide[0] <= wide[1], wide)
open_page(language="he")
drop([("half.twl", cut_bytes)])
sections_done(1)
view = section_view()
check("in Hebrew: the tool's reports stay in its words", view["reports"] == cut_reports, view["reports"])

# --- A pick's outcome plain: focus, names, the file for a phone first ------------------------------------------------
open_page()
pick(walk)
state = driver.execute_script("""const s = document.querySelector('#results section.file');
  const items = [...s.querySelectorAll('.downloads li')];
  return { focused: document.activeElement === s.querySelector('h2'),
           picked: document.getElementById('picked').textContent,
           first: items[0].textContent, firstLink: items[0].querySelector('a').getAttribute('download'),
           second: items[1].className, zip: items[1].querySelector('a').getAttribute('download'),
           top: s.querySelector('h2').getBoundingClientRect().top };""")
check("after a pick: focus on the file's section, scrolled into view",
      state["focused"] and -1 <= state["top"] < 200, state)
check("after a pick: the picked name stays beside the file box", state["picked"] == "Picked: old-city-walk.twl",
      state["picked"])
check("the GPX first, saying what it is for, the .zip second",
      state["first"].startswith("GPX: for phones and map apps") and state["firstLink"] == "old-city-walk.gpx" and
      state["second"] == "all", state)
check("one file's .zip named as its downloads are, without .twl", state["zip"] == "old-city-walk.zip", state["zip"])
table = driver.execute_script("""const rows = [...document.querySelectorAll('#results tbody tr')];
  return { geo: rows.map(r => r.querySelector('td.map a').getAttribute('href')),
           first: rows[0].querySelector('td.fromStart').textContent,
           last: rows[rows.length - 1].querySelector('td.fromStart').textContent,
           summary: document.querySelector('#results .summary').textContent,
           altitude: rows[rows.length - 1].querySelector('td.altitude').textContent,
           profile: [...document.querySelectorAll('#results .profile-drawing .number')].map(t => t.textContent) };""")
positions = wpt_positions(native("old-city-walk.twl", walk_bytes, page_defaults)[0]["old-city-walk.wpt"])
check("each row's geo: link is its position as the .wpt has it",
      table["geo"] == [f"geo:{lat},{lon}" for lat, lon in positions], table["geo"][:2])
check("the distance from the start: 0 m at the first, the walk's length at the last",
      table["first"] == "0 m" and f"Walk: {table['last']}, in straight lines between the waypoints." in
      table["summary"], table)
check("no altitude is no altitude, not 0: an empty cell, and no point in the profile",
      table["altitude"] == "" and table["profile"] == [str(n) for n in range(1, 12)], table)
driver.execute_script("""window.copied = [];
  navigator.clipboard.writeText = (value) => { window.copied.push(value); return Promise.resolve(); };""")
driver.find_elements(By.CSS_SELECTOR, "#results td.map button.copy")[0].click()
wait.until(lambda d: d.execute_script("return window.copied.length") == 1)
copied = driver.execute_script(
    "return [window.copied[0], document.querySelector('#results td.map button .word').textContent]")
check("Copy copies the position as the .wpt has it, and says so",
      copied == [f"{positions[0][0]}, {positions[0][1]}", "Copied"], copied)
untick = driver.find_element(By.CSS_SELECTOR, "[data-flag=K]")
untick.click()
kml_left = driver.execute_script("""return [...document.querySelectorAll('#results .downloads a')]
  .some(a => a.getAttribute('download').endsWith('.kml'))""")
check("a switch changed converts again: no KML once it is off", not kml_left)
untick.click()
altitudes_off = driver.find_element(By.CSS_SELECTOR, "[data-flag=h]")
altitudes_off.click()
check("without altitudes, no profile", driver.find_elements(By.CSS_SELECTOR, "#results .profile") == [])
altitudes_off.click()

# Share hands the GPX to another app where the browser can (a phone): the Web Share API, stood in for here.
sharing = driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
  navigator.canShare = (data) => { window.asked = (data.files || []).map((f) => f.size);
    return Array.isArray(data.files) && data.files.length === 1; };
  navigator.share = (data) => { window.shared = data.files.map((f) => [f.name, f.type, f.size]);
    return Promise.resolve(); };"""})
open_page()
pick(walk)
driver.find_element(By.CSS_SELECTOR, "#results .downloads .gpx button.share").click()
shared = driver.execute_script("return window.shared")
expected_gpx = native("old-city-walk.twl", walk_bytes, page_defaults)[0]["old-city-walk.gpx"]
check("Share hands over the GPX file, made when it is shared (whether it can be is asked of an empty one)",
      shared == [["old-city-walk.gpx", "application/gpx+xml", len(expected_gpx)]] and
      driver.execute_script("return window.asked") == [0], [shared, driver.execute_script("return window.asked")])
driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", sharing)

# --- A waypoint off the grid: the report and the table speak of the same one ----------------------------------------
off_grid, _ = make_twl("Near | 171656 | 1131553 | 700 | \nFar | 2147483647 | 2147483647 | 0 | \n"
                       "Next | 171731 | 1131498 | 710 | \n", "offgrid.twl")
open_page()
pick(off_grid)
view = section_view()
check("off the grid: the report names the record", "Waypoint 2 lies off the grid" in view["reports"][0],
      view["reports"])
check("off the grid: the table shows each waypoint's record beside its number",
      [(row["number"], row["record"], row["name"]) for row in view["rows"]] == [("1", "1", "Near"), ("2", "3", "Next")],
      view["rows"])

# --- A long file: its rows made near the screen, every one reached, no numbers crowding the drawing, the keyboard to
# the last point ------------------------------------------------------------------------------------------------------
# every third name Hebrew, so that a row filled again with another waypoint changes its language; the third sixteen
# with long descriptions, so that their rows are taller than the first ones
long_names = [f"{hebrew_name} {i}" if i % 3 == 1 else f"Point {i}" for i in range(1, 256)]
long_list = "".join(f"{name} | {150000 + i * 97} | {1100000 + i * 131} | {200 + i} | "
                    f"{'a long way down to the spring and back up to the ridge ' * 3 if 33 <= i <= 48 else ''}\n"
                    for i, name in enumerate(long_names, 1))
long_walk, _ = make_twl(long_list, "long.twl")
open_page()
pick(long_walk)
facts = driver.execute_script("""const t = document.querySelector('#results table.waypoints');
  const made = [...t.querySelectorAll('tbody tr[data-index]')];
  const waiting = [...t.querySelectorAll('tbody tr.waiting')];
  return { made: made.length, waiting: waiting.length, rowCount: t.getAttribute('aria-rowcount'),
    rowIndex: made.every((r) => r.getAttribute('aria-rowindex') === String(Number(r.dataset.index) + 2)),
    findable: waiting.every((r) => r.querySelector('[hidden="until-found"]') !== null) &&
      arguments[0].every((name, i) => t.querySelector(`tr[data-index="${i}"]`) !== null ||
        waiting.some((r) => r.textContent.includes(`${i + 1}. ${name}`))),
    // a chunk never seen as tall as the first rows are (the last one has fewer rows)
    guessed: waiting.slice(0, -1).every((r) => Math.abs(r.getBoundingClientRect().height -
      t.tBodies[0].getBoundingClientRect().height) < 2),
    numbers: document.querySelectorAll('#results .drawing .number').length,
    drawingStops: [document.querySelector('#results .drawing'), ...document.querySelectorAll('#results .drawing *')]
      .filter(e => e.tabIndex >= 0).length }""", long_names)
check("255 waypoints: the rows near the screen made, every other name kept as text for find-in-page in a space as "
      "tall as the first rows, the grid's row count and indexes said", 16 <= facts["made"] < 255 and
      facts["waiting"] > 0 and facts["rowCount"] == "256" and facts["rowIndex"] and facts["findable"] and
      facts["guessed"], facts)
check("255 waypoints: the points drawn without numbers, one tab stop in the drawing",
      facts["numbers"] == 0 and facts["drawingStops"] == 1, facts)
long_violations = axe_violations()
check("255 waypoints: axe-core finds nothing wrong with a grid of rows made and rows waiting", long_violations == [],
      long_violations)
# Read through as a reader scrolls, half a screen at a time, to the table's end and back.
THROUGH_TABLE = """const [down, done] = arguments;
  const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const table = document.querySelector('#results table.waypoints');
  const second = table.tBodies[2]; // the rows with long descriptions
  const seen = { secondHeight: null, madeAtOnce: 0 };
  (async () => {
    const top = table.getBoundingClientRect().top + window.scrollY;
    const bottom = top + table.offsetHeight;
    for (let y = down ? top : bottom; down ? y < bottom : y > top - innerHeight; y += (down ? 1 : -1) * innerHeight / 2) {
      window.scrollTo(0, y);
      await painted();
      await painted();
      if (second.querySelector('tr[data-index]')) {
        seen.secondHeight = second.getBoundingClientRect().height;
      }
      seen.madeAtOnce = Math.max(seen.madeAtOnce, table.querySelectorAll('tbody tr[data-index]').length);
    }
    done(seen);
  })();"""
driver.set_script_timeout(180)
going_down = driver.execute_async_script(THROUGH_TABLE, True)
at_end = driver.execute_script("""const table = document.querySelector('#results table.waypoints');
  const second = table.tBodies[2];
  document.querySelector('#results tr[data-index="250"]').scrollIntoView({ block: 'center' });
  return { header: document.querySelector('#results thead th').getBoundingClientRect().top,
           secondMade: second.querySelector('tr[data-index]') !== null,
           secondHeight: second.getBoundingClientRect().height,
           last: document.querySelector('#results tr[data-index="254"] td.name').textContent }""")
check("255 waypoints, scrolled to the end: the last row there, the header in view, rows far above let go of, each "
      "let go of as tall as its rows were", at_end["last"] == "Point 255" and abs(at_end["header"]) < 1 and
      not at_end["secondMade"] and going_down["secondHeight"] is not None and
      abs(at_end["secondHeight"] - going_down["secondHeight"]) < 1 and going_down["madeAtOnce"] < 255,
      [at_end, going_down])
# At the end, a row marked (the mouse over it) and a position copied: neither follows the rows filled again up there.
driver.execute_script("""window.copied = [];
  navigator.clipboard.writeText = (value) => { window.copied.push(value); return Promise.resolve(); };""")
webdriver.ActionChains(driver).move_to_element(
    driver.find_element(By.CSS_SELECTOR, '#results tr[data-index="250"] td.number')).perform()
driver.execute_script("document.querySelector('#results tr[data-index=\"250\"] button.copy').click()")  # (no focus)


def park_mouse():
    """The mouse beside the table, where no row passes under it as the page scrolls (a row under it is shown)."""
    parked = ActionBuilder(driver)
    parked.pointer_action.move_to_location(5, 600)
    parked.perform()


park_mouse()
wait.until(lambda d: d.execute_script(
    "return document.querySelector('#results tr[data-index=\"250\"] button.copy .word').textContent") == "Copied")
driver.execute_async_script(THROUGH_TABLE, False)
# (the point the drawing shows is the one the page marks: a row marked is that one's, whatever the mouse passed over)
callout_back = driver.execute_script("const c = document.querySelector('#results .drawing .callout'); "
                                     "return getComputedStyle(c).display === 'none' ? '' : c.textContent")
rows_back = driver.execute_script("""return [...document.querySelectorAll('#results tbody tr[data-index]')].map((r) => {
  const name = r.querySelector('td.name bdi');
  return [Number(r.dataset.index), r.querySelector('td.number').textContent, name.textContent, name.lang,
          r.querySelector('td.map a').getAttribute('href'),
          `geo:${r.querySelector('td.latitude').textContent},${r.querySelector('td.longitude').textContent}`,
          r.querySelector('td.map button').dataset.position, r.classList.contains('current'),
          r.querySelector('td.map button .word').textContent]; })""")
wrong = [row for row in rows_back
         if row[1] != str(row[0] + 1) or row[2] != long_names[row[0]] or
         row[3] != ("he" if long_names[row[0]].startswith(hebrew_name) else "") or row[4] != row[5] or
         row[6] != row[5][4:].replace(",", ", ") or (row[7] and not callout_back.startswith(f"{row[0] + 1}. ")) or
         row[8] != "Copy"]
check("255 waypoints, scrolled to the end and back: every row shown holds its own waypoint, its language and its "
      "position, marked only if its point is the one shown, its Copy saying Copy", len(rows_back) >= 16 and
      wrong == [], [wrong[:3], callout_back])
stops = driver.execute_script("""return [...document.querySelectorAll('#results *')]
  .filter((e) => e.tabIndex >= 0 && e.getClientRects().length > 0).length""")
check("255 waypoints: about a dozen tab stops for the whole section", stops <= 12, stops)
first_stop = driver.find_element(By.CSS_SELECTOR, "#results tbody [tabindex='0']")
driver.execute_script("arguments[0].focus()", first_stop)
walked = []
for key in (Keys.ARROW_DOWN, Keys.ARROW_RIGHT, Keys.ARROW_DOWN, Keys.ARROW_RIGHT, Keys.END, Keys.ARROW_LEFT, Keys.ARROW_LEFT,
            Keys.HOME):
    webdriver.ActionChains(driver).send_keys(key).perform()
    walked.append(driver.execute_script("""const a = document.activeElement; const row = a.closest('tr');
      return [row ? row.dataset.index : null, a.tagName, a.tabIndex,
              document.querySelector('#results tr.current') === row]"""))
check("the table: one stop, the arrow keys from row to row and along to the map link and Copy, the row marked",
      walked == [["1", "TD", 0, True], ["1", "A", 0, True], ["2", "A", 0, True], ["2", "BUTTON", 0, True],
                 ["254", "BUTTON", 0, True], ["254", "A", 0, True], ["254", "TD", 0, True], ["0", "TD", 0, True]], walked)
table_stops = driver.execute_script("""return [...document.querySelectorAll('#results table.waypoints *')]
  .filter((e) => e.tabIndex >= 0).map((e) => e.closest('tr').dataset.index + ' ' + e.tagName)""")
webdriver.ActionChains(driver).send_keys(Keys.TAB).perform()
after_tab = driver.execute_script("return document.activeElement.closest('table.waypoints') === null")
check("the table: still one tab stop after eight arrow keys, and Tab leaves the table", table_stops == ["0 TD"] and
      after_tab, [table_stops, after_tab])
# The tab stop moved near the last row, then the table made again (a switch changed): its rows are the rows of the
# one before, filled again (the last let go of the first taken), and its one tab stop is its first name.
driver.execute_script("document.querySelector('#results tbody [tabindex=\"0\"]').focus()")
webdriver.ActionChains(driver).send_keys(Keys.END).perform()
webdriver.ActionChains(driver).send_keys(Keys.ARROW_UP).perform()
# (the switch in view first, and the rows near it made, so that every row the table holds is seen)
driver.execute_script("document.querySelector('[data-flag=K]').scrollIntoView({ block: 'center' })")
time.sleep(0.5)
driver.execute_script(
    "document.querySelectorAll('#results tbody tr[data-index]').forEach((r) => { r.dataset.seen = 'yes'; })")
driver.find_element(By.CSS_SELECTOR, "[data-flag=K]").click()
sections_done(1)
made_again = driver.execute_script("""const t = document.querySelector('#results table.waypoints');
  return { stops: [...t.querySelectorAll('*')].filter((e) => e.tabIndex >= 0)
             .map((e) => e.closest('tr').dataset.index + ' ' + e.tagName),
           reused: [...t.tBodies[0].rows].every((r) => r.dataset.seen === 'yes') }""")
driver.find_element(By.CSS_SELECTOR, "[data-flag=K]").click()
sections_done(1)
park_mouse()
check("a table made again: the rows of the one before filled again, one tab stop at its first name",
      made_again == {"stops": ["0 TD"], "reused": True}, made_again)
long_drawing = driver.find_element(By.CSS_SELECTOR, ".drawing")
driver.execute_script("arguments[0].focus()", long_drawing)
long_drawing.send_keys(Keys.END)
# (its row far below, made once it comes near the screen, and marked then)
driver.execute_script("[...document.querySelector('#results table.waypoints').tBodies].pop().scrollIntoView()")
wait.until(lambda d: d.execute_script("return document.querySelector('#results tr[data-index=\"254\"]') !== null"))
check("255 waypoints: End reaches the last, its row marked as it is shown",
      shown_point() == ["255. Point 255", "Point 255"], shown_point())

# While the page is printed no section lets go of its drawing, even as the paper's layout and a scroll move the
# sections far from the screen: four walks of 255 points, each table whole on paper.
with open(long_walk, "rb") as f:
    long_bytes = f.read()
open_page()
drop([(f"long {n}.twl", long_bytes) for n in range(1, 5)])
sections_done(4)
driver.execute_script("window.scrollTo(0, 0); window.dispatchEvent(new Event('beforeprint'))")
driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
time.sleep(0.5)
driver.execute_script("window.scrollTo(0, document.documentElement.scrollHeight)")  # the first sections far now
time.sleep(1)  # the page's watch over its sections has seen the paper's layout and the scroll by now
kept = driver.execute_script("""return [...document.querySelectorAll('#results section.file')].map((s) =>
  [s.querySelectorAll('.drawing').length, s.querySelectorAll('tbody tr[data-index]').length])""")
driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
driver.execute_script("window.dispatchEvent(new Event('afterprint'))")
check("printing four walks of 255 points: every section keeps its drawing and every row", kept == [[1, 255]] * 4, kept)
# Back on screen, what printing made far from the screen is let go of: the first walks' drawings, the last one's rows
# far above.
time.sleep(1)
after_paper = driver.execute_script("""return [...document.querySelectorAll('#results section.file')].map((s) =>
  [s.querySelectorAll('.drawing').length, s.querySelectorAll('tbody tr[data-index]').length])""")
check("after printing: the sections and rows far from the screen let go of again",
      after_paper[0] == [0, 0] and after_paper[-1][0] == 1 and 0 < after_paper[-1][1] < 255, after_paper)
# A print called off before the paper was laid out: what it drew is let go of all the same, nothing having moved.
driver.execute_script("window.dispatchEvent(new Event('beforeprint'))")
time.sleep(0.5)
for_paper = driver.execute_script("""return [...document.querySelectorAll('#results section.file')].map((s) =>
  [s.querySelectorAll('.drawing').length, s.querySelectorAll('tbody tr[data-index]').length])""")
driver.execute_script("window.dispatchEvent(new Event('afterprint'))")
time.sleep(1)
called_off = driver.execute_script("""return [...document.querySelectorAll('#results section.file')].map((s) =>
  [s.querySelectorAll('.drawing').length, s.querySelectorAll('tbody tr[data-index]').length])""")
check("a print called off: every section drawn for it, then let go of again far from the screen",
      for_paper == [[1, 255]] * 4 and called_off[0] == [0, 0] and called_off[-1][0] == 1 and
      0 < called_off[-1][1] < 255, [for_paper, called_off])

# A visually hidden text paints nothing, not one pixel, even coloured to be seen.
open_page()
pick(walk)
hidden = driver.execute_script("""return [...document.querySelectorAll('.visually-hidden')].filter((e) =>
  e.textContent.trim() !== '').map((e) => { e.dataset.look = '1'; return e.textContent.slice(0, 30); })""")
painted = []
for n, text in enumerate(hidden[:4]):
    driver.execute_script("""const e = document.querySelectorAll('.visually-hidden[data-look]')[arguments[0]];
      e.scrollIntoView({ block: 'center' }); e.style.background = 'rgb(255, 0, 255)'; e.style.color = 'rgb(255, 0, 255)';""", n)
    shot = Image.open(io.BytesIO(driver.get_screenshot_as_png())).convert("RGB")
    painted.append((text, sum(1 for pixel in shot.getdata() if pixel == (255, 0, 255))))
check("a visually hidden text paints no pixel", len(painted) >= 2 and all(count == 0 for _, count in painted), painted)

# --- Odd texts through the page's JSON -----------------------------------------------------------------------------
odd, _ = make_twl('C:\\\\maps\\\\"north" | 171656 | 1131553 | 700 | back\\\\slash\n'.encode(), "odd.twl")
open_page()
pick(odd)
row = section_view()["rows"][0]
check("a backslash and a quote come through the page's JSON as they are",
      (row["name"], row["description"]) == ('C:\\maps\\"north"', "back\\slash"), row)

# --- Several files: the overview, counted, with links to the ones that need a look ------------------------------------
open_page()
drop([("old-city-walk.twl", walk_bytes), ("half.twl", cut_bytes), ("photo.twl", png)])
sections_done(3)
state = driver.execute_script(SHOWN + """return {
  focused: document.activeElement.id,
  links: [...document.querySelectorAll('#outcome a')].map(a => [a.getAttribute('href'), a.textContent]),
  overview: [...document.querySelectorAll('#results .overview tbody tr')].map(r => [...r.cells].map(shown)),
  reports: [...document.querySelectorAll('#results section.file')].map(s => s.querySelectorAll('.reports li').length) };""")
check("several files: focus on the overview", state["focused"] == "overview-title", state["focused"])
room = driver.execute_script("""return Math.min(...[...document.querySelectorAll('#results .overview tbody td:first-child')]
  .map((c) => c.getBoundingClientRect().width))""")
check("several files: the overview's names have room", room >= 100, room)
rules = driver.execute_script("""return [...document.querySelectorAll('#results .overview tr')].map((r) =>
  new Set([...r.cells].map((c) => { const s = getComputedStyle(c); return s.borderTopWidth + ' ' + s.borderBottomWidth; })).size)""")
check("several files: one rule a row in the overview, the same under every column", set(rules) == {1}, rules)
check("several files: links to the sections that need a look",
      state["links"] == [["#file-1", "half.twl"], ["#file-2", "photo.twl"]], state["links"])
check("several files: the overview counts each",
      [row[0] for row in state["overview"]] == ["old-city-walk.twl", "half.twl", "photo.twl"] and
      state["overview"][0][1] == "12" and [row[3] for row in state["overview"]] ==
      ["converted", "with problems", "not a TWL file"], state["overview"])
violations = axe_violations()
check("axe-core with the overview of several files: no violation", violations == [], violations)
check("several files: each file's reports in its own section",
      state["reports"] == [0, len(cut_reports), state["reports"][2]] and state["reports"][2] > 0, state["reports"])

# --- A slow read: nothing old shown meanwhile, and overtaken it is dropped ---------------------------------------------
open_page()
pick(walk)
driver.execute_script("""
  const slow = { name: 'slow.twl', slice: () => ({ arrayBuffer: () =>
    new Promise((resolve) => setTimeout(() => resolve(new Uint8Array(arguments[0]).buffer), 1500)) }) };
  const event = new Event('drop', { bubbles: true });
  Object.defineProperty(event, 'dataTransfer', { value: { files: [slow] } });
  document.body.dispatchEvent(event);""", list(walk_bytes))
time.sleep(0.3)
meanwhile = driver.execute_script("return document.querySelectorAll('#results section').length")
check("while a slow file is read, the earlier results are gone", meanwhile == 0, meanwhile)
drop([("quick.twl", cut_bytes)])
time.sleep(2)
titles = [s.text for s in driver.find_elements(By.CSS_SELECTOR, "#results section.file h2")]
check("a slow read overtaken by a quick one: only the quick one shown", titles == ["quick.twl"], titles)

# --- A folder: its .twl files, as a folder picker gives them; one with none said so ---------------------------------
trip = os.path.join(work, "trip")
os.makedirs(os.path.join(trip, "day 2"))
for name in ("north.twl", "zeta.twl", "middle.twl", "Alpha.twl", os.path.join("day 2", "SOUTH.TWL")):
    shutil.copy(walk, os.path.join(trip, name))
write(os.path.join("trip", "notes.txt"), b"not a waypoint file")
open_page()
driver.find_element(By.ID, "folder").send_keys(trip)
sections_done(5)
titles = [section_view(i)["title"] for i in range(5)]
check("a folder picked: its TWL files, nothing else, by name as a dropped folder gives them",
      titles == ["Alpha.twl", "SOUTH.TWL", "middle.twl", "north.twl", "zeta.twl"], titles)
empty_folder = os.path.join(work, "no-waypoints")
os.makedirs(empty_folder)
write(os.path.join("no-waypoints", "readme.txt"), b"nothing here")
driver.find_element(By.ID, "folder").send_keys(empty_folder)
sections_done(1)
check("a folder without TWL files: said plainly", any("holds no .twl file" in p for p in section_view()["problems"]),
      section_view()["problems"])

# --- The layout at every width, zoomed and on paper ------------------------------------------------------------------
# Every word of a name, a description, a file name, an outcome or a header stays whole on its line and inside its
# cell; nothing scrolls sideways; the tables fit their place.
LAYOUT_FAULTS = """const faults = [];
  const page = document.documentElement;
  if (page.scrollWidth > page.clientWidth) faults.push(`sideways: ${page.scrollWidth} > ${page.clientWidth}`);
  const shownCells = [...document.querySelectorAll('#results td.name, #results td.description, #results th,'
    + ' #results td.map, #results td.fromStart, #results td.altitude, #results .overview td')]
    .filter((c) => c.getClientRects().length > 0);
  for (const cell of shownCells) {
    const box = cell.getBoundingClientRect();
    const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
    for (let node; (node = walker.nextNode());) {
      if (node.parentElement.getClientRects().length === 0 || node.parentElement.closest('.visually-hidden')) continue;
      for (const match of node.data.matchAll(/\\S+/g)) {
        const range = document.createRange();
        range.setStart(node, match.index);
        range.setEnd(node, match.index + match[0].length);
        const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
        const word = range.getBoundingClientRect();
        if (lines.size > 1) faults.push(`${cell.className} "${match[0]}": over ${lines.size} lines in ${box.width} px`);
        if (word.left < box.left - 0.5 || word.right > box.right + 0.5) {
          faults.push(`${cell.className} "${match[0]}": outside its cell`);
        }
      }
    }
  }
  for (const table of document.querySelectorAll('#results table')) {
    if (table.getClientRects().length > 0 &&
        table.getBoundingClientRect().width > table.parentElement.getBoundingClientRect().width + 0.5) {
      faults.push(`${table.className}: wider than its place`);
    }
  }
  return faults;"""
with_record, with_record_bytes = make_twl(example_list.replace(b"Holy Sepulchre", b"Far | 2147483647 | 2147483647 | 0 |"
                                                                 b" \nHoly Sepulchre", 1), "record.twl")
folder_names = ["Nahal Amud from Meron to the Sea of Galilee.twl", "walk 01.twl", "נחל עמוד.twl", "photo.twl",
                "long255.twl"]
# (a desktop of 1280 px at 400 % is 320 CSS px, each of four device pixels)
views = [(320, 1), (320, 4), (360, 1), (412, 1), (640, 1), (740, 1), (768, 1), (683, 2), (1024, 1), (1280, 1),
         (2560, 1)]
for language in ("en", "he"):
    for width, zoom in views:
        open_page(width=width, language=language)
        if zoom != 1:  # a desktop at 200 % or 400 %: the same CSS pixels, each of two or four device pixels
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {"width": width, "height": 600,
                                                                           "deviceScaleFactor": zoom, "mobile": False})
        view_name = f"{width} px{f' at {zoom * 100} %' if zoom != 1 else ''}, {language}"
        drop([("record.twl", with_record_bytes)])
        sections_done(1)
        faults = driver.execute_script(LAYOUT_FAULTS)
        shown_record = driver.execute_script("""const c = document.querySelector('#results td.record');
          return c !== null && c.getClientRects().length > 0;""")
        check(f"{view_name}: one file laid out whole, the Record column shown", faults == [] and shown_record,
              [faults, shown_record])
        drop([(name, png if name == "photo.twl" else with_record_bytes) for name in folder_names])
        sections_done(len(folder_names))
        faults = driver.execute_script(LAYOUT_FAULTS)
        on_screen = driver.execute_script("""const y = (id) => document.getElementById(id).getBoundingClientRect();
          return ['status', 'outcome', 'all', 'overview-title'].map((id) => [id, y(id).top >= 0 &&
            y(id).bottom <= window.innerHeight]);""")
        check(f"{view_name}: several files laid out whole; the status, its links, Download all and the overview's "
              "heading on screen", faults == [] and all(seen for _, seen in on_screen), [faults, on_screen])
        if (width, zoom, language) in ((360, 1, "en"), (768, 1, "he")):
            screenshot(f"layout-{width}-{language}.png")
for paper, width in (("A4", 718), ("Letter", 739)):  # the width printed within the margins, in CSS px
    open_page(width=width)
    # more sections than the screen holds, some of them never near it
    drop([(name, png if name == "photo.twl" else with_record_bytes) for name in folder_names] +
         [(f"walk {n}.twl", with_record_bytes) for n in range(1, 9)])
    sections_done(len(folder_names) + 8)
    # As a browser prints: the page is told, then laid out for paper at once, with no task run between.
    drawn = driver.execute_script("""window.dispatchEvent(new Event('beforeprint'));
      return [...document.querySelectorAll('#results section.file')].map((s) =>
        [s.querySelectorAll('.drawing').length, s.querySelectorAll('tbody tr').length])""")
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
    faults = driver.execute_script(LAYOUT_FAULTS)
    hidden = driver.execute_script("""return [...document.querySelectorAll('button, input, #all, .downloads')]
      .filter((e) => e.getClientRects().length > 0).length""")
    check(f"on {paper} paper: laid out whole, every section drawn with every row, no button or switch",
          faults == [] and drawn == [[1, 12]] * 3 + [[0, 0]] + [[1, 12]] * 9 and hidden == 0, [faults, drawn, hidden])
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "", "features": []})
    driver.execute_script("window.dispatchEvent(new Event('afterprint'))")

# --- Scale label in Hebrew, print, dark ----------------------------------------------------------------------------
open_page(language="he")
pick(walk)
# A Hebrew reader reads right to left: the number first, so to the right of its unit, in a sentence, a table cell,
# the drawing's scale and the profile's altitudes alike.
order = driver.execute_script("""
  const digitRight = (node) => { const r = document.createRange(); const x = (test) => {
      const walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
      for (let n; (n = walker.nextNode());) { const i = n.data.search(test);
        if (i >= 0) { r.setStart(n, i); r.setEnd(n, i + 1); return r.getBoundingClientRect().x; } } };
    return x(/[0-9]/) > x(/[\u05d0-\u05ea]/); };
  return ['#results .summary .figure', '#results tbody tr:nth-child(3) td.fromStart', '#results text.scale',
          '#results .profile-drawing .axis-label'].map((q) => [q, digitRight(document.querySelector(q))]);""")
check("in Hebrew a length or height reads number first: in the summary, the table, the scale and the profile",
      all(right for _, right in order), order)
open_page()
pick(walk)
driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
printed = driver.execute_script("""const shown = (q) => { const e = document.querySelector(q);
  return e !== null && getComputedStyle(e).display !== 'none'; };
  return [shown('#choose'), shown('#results .downloads'), shown('#results .drawing'), shown('#results table.waypoints'),
          shown('#results td.map')];""")
check("on paper: the drawing and the table, no switches, downloads or buttons",
      printed == [False, False, True, True, False], printed)
driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                       {"media": "", "features": [{"name": "prefers-color-scheme", "value": "dark"}]})
background = driver.execute_script("return getComputedStyle(document.body).backgroundColor")
check("dark mode: a dark page", background == "rgb(20, 26, 22)", background)
violations = axe_violations()
check("axe-core in dark mode: no violation", violations == [], violations)
driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "", "features": []})

# --- Keyboard only through 30 files: the overview's links, then the file's own GPX, Tab presses counted -------------
open_page()
drop([(f"walk {n:02d}.twl", walk_bytes) for n in range(1, 31)])
sections_done(30)
driver.execute_script("document.activeElement.blur(); window.scrollTo(0, 0)")
body = driver.find_element(By.TAG_NAME, "body")
presses = 0
target = "#file-29"
while presses < 80 and driver.execute_script("return document.activeElement.getAttribute('href')") != target:
    webdriver.ActionChains(driver).send_keys(Keys.TAB).perform()
    presses += 1
webdriver.ActionChains(driver).send_keys(Keys.ENTER).perform()
webdriver.ActionChains(driver).send_keys(Keys.TAB).perform()
reached = driver.execute_script("""const a = document.activeElement;
  return [a.getAttribute('download'), a.closest('section') && a.closest('section').id]""")
check("keyboard only, 30 files: the last file's GPX in a few presses through the overview",
      presses <= 45 and reached == ["walk 30.gpx", "file-29"], [presses, reached])
# At the last file the first is far away: it has let go of its drawing and rows, and keeps its names as text for
# find-in-page; back near the screen it is drawn again.
time.sleep(0.5)
far_away = driver.execute_script("""const s = document.getElementById('file-0');
  const light = s.querySelector('.light');
  return [s.querySelectorAll('svg, tr').length, light ? light.textContent : '', light && light.getAttribute('hidden')];""")
driver.execute_script("document.getElementById('file-0').scrollIntoView()")
wait.until(lambda d: d.execute_script("return document.querySelectorAll('#file-0 tbody tr').length") == 12)
check("30 files: a section far from the screen keeps only its names, as text that find-in-page finds and shows "
      "(hidden until found), and is drawn again near it", far_away[0] == 0 and "1. Jaffa Gate" in far_away[1] and
      hebrew_name in far_away[1] and far_away[2] == "until-found", far_away)


# --- axe-core in every state, in both languages: one file, 30 files, and each on paper ----------------------------
for language in ("en", "he"):
    open_page(language=language)
    pick(walk)
    found = {"one file": axe_violations()}
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
    found["one file, on paper"] = axe_violations()
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
    drop([(f"walk {n:02d}.twl", walk_bytes) for n in range(1, 31)])
    sections_done(30)
    found["30 files"] = axe_violations()
    driver.execute_script("window.dispatchEvent(new Event('beforeprint'))")
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
    found["30 files, on paper"] = axe_violations()
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
    driver.execute_script("window.dispatchEvent(new Event('afterprint'))")
    check(f"axe-core in {language}: no violation with one file, 30 files, and on paper",
          all(v == [] for v in found.values()), found)


def severe_errors():
    """The console's errors since the last look, but for the fetch the page is meant to refuse and a missing kobu.js."""
    return [entry["message"] for entry in driver.get_log("browser") if entry["level"] == "SEVERE" and
            "127.0.0.1:9/" not in entry["message"] and "kobu.js" not in entry["message"]]


console_errors = severe_errors()

# --- Offline on a phone: served from a host, the page keeps its files and converts with no network -----------------
server = subprocess.Popen([sys.executable, "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", web_build],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
port = int(server.stdout.readline().split(" port ")[1].split()[0])
served = f"http://127.0.0.1:{port}/kobu.html"
driver.get(served)
wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")
registered = driver.execute_async_script("""const done = arguments[0];
  navigator.serviceWorker.ready.then(() => done(true), () => done(false));
  setTimeout(() => done(false), 10000);""")
installable = driver.execute_script("""const link = document.querySelector('link[rel=manifest]');
  return link !== null && link.getAttribute('href')""")
check("served: the manifest named and the offline worker registered", registered and installable == "kobu.webmanifest",
      [registered, installable])
driver.get(served)  # the worker now answers for the page
wait.until(lambda d: d.execute_script("return navigator.serviceWorker.controller !== null"))
server.terminate()
server.wait()
driver.execute_cdp_cmd("Network.enable", {})
driver.execute_cdp_cmd("Network.emulateNetworkConditions",
                       {"offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
try:
    driver.get(served)
    wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")
    drop([("old-city-walk.twl", walk_bytes)])
    sections_done(1)
    check("offline, the server gone: the page opens and converts", len(section_view()["rows"]) == 12)
except Exception as error:  # a page that never opened
    check("offline, the server gone: the page opens and converts", False, repr(error))
driver.execute_cdp_cmd("Network.emulateNetworkConditions",
                       {"offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
driver.execute_cdp_cmd("Network.disable", {})
driver.get_log("browser")  # what the browser said while the server was gone is no fault of the page

# --- One bar of signal: a page visited before opens from what it keeps, then takes a newer one on the next load -----
class SlowHandler(http.server.SimpleHTTPRequestHandler):
    """Serves the folder, each answer after `delay` seconds: a phone's one bar of signal, or none at all."""
    delay = 0

    def do_GET(self):
        time.sleep(SlowHandler.delay)
        super().do_GET()

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")  # as a host of the page should: else the browser may reuse its own copy
        super().end_headers()

    def log_message(self, *arguments):
        pass


served_folder = page_copy("served", lambda folder: None)
slow_server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                              functools.partial(SlowHandler, directory=served_folder))
slow_server.daemon_threads = True
threading.Thread(target=slow_server.serve_forever, daemon=True).start()
slow_page = f"http://127.0.0.1:{slow_server.server_address[1]}/kobu.html"
driver.get(slow_page)
wait.until(lambda d: d.execute_async_script("""const done = arguments[0];
  navigator.serviceWorker.ready.then(() => done(true), () => done(false));"""))
driver.get(slow_page)
wait.until(lambda d: d.execute_script("return navigator.serviceWorker.controller !== null"))
SlowHandler.delay = 40  # every answer later than the wait below
try:
    driver.get(slow_page)
    WebDriverWait(driver, 10).until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")
    drop([("old-city-walk.twl", walk_bytes)])
    sections_done(1)
    check("a visited page with the host answering after 40 s: ready from what it kept, and converts",
          len(section_view()["rows"]) == 12)
except Exception as error:
    check("a visited page with the host answering after 40 s: ready from what it kept, and converts", False,
          repr(error))
SlowHandler.delay = 0
with open(os.path.join(served_folder, "state.js"), "a") as f:
    f.write("\nglobalThis.Kobu.newer = true;\n")
driver.get(slow_page)
try:
    WebDriverWait(driver, 60).until(lambda d: d.find_element(By.ID, "new-version").text != "")
    said = driver.find_element(By.ID, "new-version").text
except Exception as error:
    said = repr(error)
kept_old = driver.execute_script("return globalThis.Kobu.newer === undefined")
driver.get(slow_page)
wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")
taken_new = driver.execute_script("return globalThis.Kobu.newer === true")
check("a newer page on the host: fetched beside, said, and taken on the next load",
      said == "A new version of this page was fetched: it opens the next time the page is loaded." and kept_old and
      taken_new, [said, kept_old, taken_new])
slow_server.shutdown()

# --- Loading with any Emscripten, and without kobu.js ----------------------------------------------------------------
shims = {
    "a promise of the module": "const made = real(s); delete made.ready; return Promise.resolve(made);",
    "the module with ready": "return real(s);",
    "the module itself": "const made = real(s); delete made.ready; return made;",
}
for what, body in shims.items():
    def shim(folder, body=body):
        with open(os.path.join(folder, "kobu.js"), "a") as f:
            f.write(f"\n{{ const real = createKobu; createKobu = (s) => {{ {body} }}; }}\n")
    folder = page_copy("shim-" + str(abs(hash(what))), shim)
    try:
        open_page(folder)
        pick(walk)
        check(f"loading, {what}: converts", len(section_view()["rows"]) == 12)
    except Exception as error:  # a page that never gets ready
        check(f"loading, {what}: converts", False, repr(error))
# A converter slow to load (a slow phone): the buttons wait for it, and a drop made meanwhile is taken once it is there.
slow = page_copy("slow-converter", lambda folder: open(os.path.join(folder, "kobu.js"), "a").write(
    "\n{ const real = createKobu; createKobu = (s) => new Promise((resolve) => setTimeout(() => {"
    " const made = real(s); delete made.ready; resolve(made); }, 5000)); }\n"))
driver.get("file://" + os.path.join(slow, "kobu.html"))
before = driver.execute_script("""return [document.getElementById('file').disabled,
  document.getElementById('folder').disabled, document.getElementById('status').textContent]""")
check("while the converter loads: the file and folder buttons off, the status saying so",
      before == [True, True, "Loading the converter…"], before)
drop([("old-city-walk.twl", walk_bytes)])
try:
    sections_done(1)
    taken = [len(section_view()["rows"]), driver.find_element(By.ID, "status").text]
except Exception as error:
    taken = repr(error)
check("a drop made while the converter loads: converted once it has loaded",
      taken == [12, "Converted old-city-walk.twl."], taken)
missing = page_copy("no-kobu-js", lambda folder: os.remove(os.path.join(folder, "kobu.js")))
driver.get("file://" + os.path.join(missing, "kobu.html"))
time.sleep(1)
status = driver.find_element(By.ID, "status").text
check("without kobu.js: the page says so within a second", "kobu.js" in status and "missing" in status, status)
no_wasm = page_copy("no-webassembly", lambda folder: open(os.path.join(folder, "kobu.js"), "w").write(
    "window.WebAssembly = undefined;\n" + open(os.path.join(web_build, "kobu.js")).read()))
driver.get("file://" + os.path.join(no_wasm, "kobu.html"))
time.sleep(0.5)
status = driver.find_element(By.ID, "status").text
check("without WebAssembly: the page says so at once", "cannot run WebAssembly" in status, status)

console_errors += severe_errors()
check("no error in the browser's console", console_errors == [], "\n  ".join(console_errors))
finish()
