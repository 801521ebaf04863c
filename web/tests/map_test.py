#!/usr/bin/python3
"""The walk on a map in a real browser: python3 web/tests/map_test.py BUILD_WEB BUILD_NATIVE [SHOTS]

No network: the tiles come from a tile server this test runs on 127.0.0.1, whose tiles it makes so that each pixel's
colour tells its place (red its column in the tile, green its row, blue the tile's column and row modulo 16). The
colour under each mark, with the marks hidden, then says where the page's map put the mark on the earth's tiles, and
it is compared with where Web Mercator puts the GPX's latitude and longitude, at every zoom from 8 to 18 and with the
Survey of Israel's transformation on and off. The same tiles in an MBTiles file (Python's sqlite3) and in a PMTiles
file (written here: its format is short and public) draw with no request at all. The switch is off by
default and asks for nothing; a link's ?tiles= is the server asked, and only it. Keys, names, Hebrew and print too.
Saves the map's screenshot into SHOTS if named. Ends with "N passed, N failed".
"""

import base64
import functools
import http.server
import io
import json
import math
import os
import re
import sqlite3
import struct
import subprocess
import sys
import threading
import time
import zlib

from PIL import Image
from selenium.webdriver.support.ui import WebDriverWait
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from page_support import *  # noqa: F401,F403 (the browser, the tools and the checks)

# --- Tiles that tell their place --------------------------------------------------------------------------------


def tile_png(x, y):
    """A 256 px tile whose every pixel says where it is: (column, row, tile column % 16 + 16 (tile row % 16))."""
    blue = (x % 16) + 16 * (y % 16)
    first = bytes(b for column in range(256) for b in (column, 0, blue))
    # Each row after the first as the difference from the one above (filter 2): green one more, the rest the same.
    rows = b"\x00" + first + (b"\x02" + b"\x00\x01\x00" * 256) * 255

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 256, 256, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def mercator(lat, lon, zoom):
    """Where Web Mercator (EPSG:3857, as slippy map tiles lay it) puts a position: global pixels at a zoom."""
    size = 256 * 2 ** zoom
    phi = math.radians(lat)
    return ((lon + 180) / 360 * size, (1 - math.log(math.tan(math.pi / 4 + phi / 2)) / math.pi) / 2 * size)


class TileServer:
    """Serves the tiles that tell their place at /{z}/{x}/{y}.png, and keeps the path of every request."""

    def __init__(self):
        self.asked = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.asked.append(self.path)
                parts = self.path.split("?")[0].strip("/").split("/")
                try:
                    z, x, y = int(parts[0]), int(parts[1]), int(parts[2].split(".")[0])
                except (IndexError, ValueError):
                    self.send_error(404)
                    return
                body = tile_png(x, y) if 0 <= x < 2 ** z and 0 <= y < 2 ** z else b""
                self.send_response(200 if body else 404)
                self.send_header("Content-Type", "image/png")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *arguments):
                pass

        class Server(http.server.ThreadingHTTPServer):
            def handle_error(self, request, client_address):
                if not isinstance(sys.exc_info()[1], ConnectionError):  # a tile the map no longer wanted, let go
                    super().handle_error(request, client_address)

        self.http = Server(("127.0.0.1", 0), Handler)
        self.http.daemon_threads = True
        threading.Thread(target=self.http.serve_forever, daemon=True).start()
        self.host = f"127.0.0.1:{self.http.server_address[1]}"
        self.template = f"http://{self.host}/{{z}}/{{x}}/{{y}}.png"


def tiles_around(positions, zooms, margin=3):
    """The tiles that cover the positions, with a margin of tiles, at each zoom: (z, x, y) in Leaflet's rows."""
    for z in zooms:
        xs, ys = zip(*(mercator(lat, lon, z) for lat, lon in positions))
        for x in range(int(min(xs)) // 256 - margin, int(max(xs)) // 256 + margin + 1):
            for y in range(int(min(ys)) // 256 - margin, int(max(ys)) // 256 + margin + 1):
                yield z, x, y


def make_mbtiles(path, tiles):
    """An MBTiles file of the tiles, as GDAL's MBTILES driver writes one: metadata, and rows counted from the south."""
    database = sqlite3.connect(path)
    database.execute("CREATE TABLE metadata (name TEXT, value TEXT)")
    database.execute("CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB)")
    zooms = [z for z, _, _ in tiles]
    database.executemany("INSERT INTO metadata VALUES (?, ?)", [
        ("name", "Tiles that tell their place"), ("format", "png"), ("type", "baselayer"), ("version", "1.1"),
        ("minzoom", str(min(zooms))), ("maxzoom", str(max(zooms))), ("attribution", "<b>test</b> tiles")])
    database.executemany("INSERT INTO tiles VALUES (?, ?, ?, ?)",
                         [(z, x, 2 ** z - 1 - y, tile_png(x, y)) for z, x, y in tiles])
    database.commit()
    database.close()


def tile_id(z, x, y):
    """PMTiles' tile ID: the tiles of every lower zoom, then the place along the zoom's Hilbert curve."""
    before = ((1 << (2 * z)) - 1) // 3
    d = 0
    s = 1 << z >> 1
    while s > 0:
        rx = 1 if x & s else 0
        ry = 1 if y & s else 0
        d += s * s * ((3 * rx) ^ ry)
        if ry == 0:
            if rx == 1:
                x, y = s - 1 - x, s - 1 - y
            x, y = y, x
        s >>= 1
    return before + d


def varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def field(number, payload):
    """A length-delimited protocol buffer field."""
    return varint(number << 3 | 2) + varint(len(payload)) + payload


def land_tile():
    """A Mapbox vector tile whose "earth" layer (the Protomaps basemap's land) covers the whole tile: one polygon, its
    ring drawn clockwise on the screen, as exterior rings are."""
    zigzag = lambda n: (n << 1) ^ (n >> 31)  # noqa: E731
    ring = [9, zigzag(0), zigzag(0), 3 << 3 | 2, zigzag(4096), zigzag(0), zigzag(0), zigzag(4096), zigzag(-4096),
            zigzag(0), 15]  # MoveTo 1, LineTo 3, ClosePath
    feature = varint(3 << 3) + varint(3) + field(4, b"".join(varint(c) for c in ring))  # type 3: a polygon
    layer = field(1, b"earth") + field(2, feature) + varint(5 << 3) + varint(4096) + varint(15 << 3) + varint(2)
    return field(3, layer)


def make_pmtiles(path, tiles, vector=False):
    """A PMTiles (version 3) file of the tiles, PNG or vector: header, root directory and metadata uncompressed, then
    the tiles in tile ID order, one entry each."""
    entries = sorted((tile_id(z, x, y), land_tile() if vector else tile_png(x, y)) for z, x, y in tiles)
    data = b"".join(png for _, png in entries)
    offsets, at = [], 0
    for _, png in entries:
        offsets.append(at)
        at += len(png)
    directory = varint(len(entries))
    last = 0
    for tid, _ in entries:
        directory += varint(tid - last)
        last = tid
    directory += b"".join(varint(1) for _ in entries)  # run lengths
    directory += b"".join(varint(len(png)) for _, png in entries)
    directory += b"".join(varint(0 if i > 0 else offsets[0] + 1) for i in range(len(entries)))  # each follows the last
    metadata = json.dumps({"name": "Tiles that tell their place", "attribution": "<b>test</b> tiles"}).encode()
    zooms = [z for z, _, _ in tiles]
    root_at = 127
    metadata_at = root_at + len(directory)
    data_at = metadata_at + len(metadata)
    header = (b"PMTiles" + bytes([3]) +
              struct.pack("<QQQQQQQQ", root_at, len(directory), metadata_at, len(metadata), data_at, 0, data_at,
                          len(data)) +
              struct.pack("<QQQ", len(entries), len(entries), len(entries)) +
              bytes([1, 1, 1, 1 if vector else 2, min(zooms), max(zooms)]) +  # clustered, no compression, MVT or PNG
              struct.pack("<iiii", 352000000, 317000000, 353000000, 318500000) +
              bytes([min(zooms)]) + struct.pack("<ii", 352300000, 317700000))
    assert len(header) == 127
    with open(path, "wb") as f:
        f.write(header + directory + metadata + data)


# --- The page's map, looked at --------------------------------------------------------------------------------------

MAP = "document.querySelector('#results figure.walk-map')"


def map_ready():
    """Waits for the map and every tile of its zoom, and no other zoom's tiles left."""
    wait.until(lambda d: d.execute_script(f"""const f = {MAP};
      if (!f) return false;
      const levels = [...f.querySelectorAll('.leaflet-tile-container')].filter((c) => c.querySelector('img'));
      const tiles = [...f.querySelectorAll('img.leaflet-tile')];
      const opaque = (e) => getComputedStyle(e).opacity === '1';
      return levels.length === 1 && tiles.length > 0 && opaque(levels[0]) &&
        tiles.every((t) => t.complete && t.classList.contains('leaflet-tile-loaded') && opaque(t));"""))


def mark_offsets(positions, zoom, centre):
    """At a zoom, centred on a position: for each mark on screen, its number and how far (CSS px, east and south) its
    centre lies from where Web Mercator puts its position, as the colour of the tile under it says."""
    driver.execute_script(f"{MAP}.scrollIntoView({{block: 'center'}}); {MAP}.map.setView(arguments[0], arguments[1], "
                          "{animate: false});", centre, zoom)
    map_ready()
    marks = driver.execute_script(f"""const f = {MAP}; const box = f.querySelector('.map-box').getBoundingClientRect();
      return [...f.querySelectorAll('.map-mark')].map((m, i) => {{ const r = m.getBoundingClientRect();
        return [i, r.left + r.width / 2, r.top + r.height / 2]; }})
        .filter(([, x, y]) => x > box.left + 30 && x < box.right - 30 && y > box.top + 30 && y < box.bottom - 30);""")
    panes = ".leaflet-marker-pane, .leaflet-overlay-pane, .leaflet-tooltip-pane, .leaflet-control-container"
    driver.execute_script(f"{MAP}.querySelectorAll('{panes}').forEach((p) => {{ p.style.visibility = 'hidden'; }});")
    shot = Image.open(io.BytesIO(driver.get_screenshot_as_png())).convert("RGB")
    driver.execute_script(f"{MAP}.querySelectorAll('{panes}').forEach((p) => {{ p.style.visibility = ''; }});")
    offsets = []
    for i, x, y in marks:
        red, green, blue = shot.getpixel((int(x), int(y)))
        ex, ey = mercator(*positions[i], zoom)
        tx = round((ex / 256 - blue % 16) / 16) * 16 + blue % 16  # the tile of that column nearest the expected one
        ty = round((ey / 256 - blue // 16) / 16) * 16 + blue // 16
        offsets.append((i + 1, tx * 256 + red + (x - int(x)) - ex, ty * 256 + green + (y - int(y)) - ey))
    return offsets


def within_a_pixel(label, positions, zooms):
    for zoom in zooms:
        centre = positions[0] if zoom >= 15 else positions[len(positions) // 2]
        offsets = mark_offsets(positions, zoom, centre)
        worst = max((max(abs(dx), abs(dy)) for _, dx, dy in offsets), default=None)
        check(f"{label}, zoom {zoom}: every mark on screen within 1 px of its Web Mercator place",
              offsets and worst <= 1, offsets)


def wait_for(condition, seconds=5):
    """True once the condition holds, false if it does not within the time."""
    try:
        WebDriverWait(driver, seconds).until(lambda d: condition())
        return True
    except Exception:
        return False


def gpx_positions(gpx):
    """The latitude and longitude of each waypoint of a GPX document, as it holds them."""
    text = gpx.decode("utf-8")
    return [(float(part.split('lat="')[1].split('"')[0]), float(part.split('lon="')[1].split('"')[0]))
            for part in text.split("<wpt ")[1:]]


def resources():
    """Every address the page has asked for since it opened: its own files, and whatever else."""
    return driver.execute_script("return performance.getEntriesByType('resource').map((e) => e.name)")


def elsewhere(addresses):
    return [a for a in addresses if not a.startswith(("file:", "blob:"))]


with open(os.path.join(source, "examples", "old-city-walk.txt"), "rb") as f:
    walk, walk_bytes = make_twl(f.read(), "old-city-walk.twl")
with_survey = gpx_positions(native("old-city-walk.twl", walk_bytes, ["+G", "+D"])[0]["old-city-walk.gpx"])
built_in = gpx_positions(native("old-city-walk.twl", walk_bytes, ["+G"])[0]["old-city-walk.gpx"])
server, other_server = TileServer(), TileServer()

# --- Off until asked -------------------------------------------------------------------------------------------------
open_page()
pick(walk)
check("the map is off by default", not driver.find_element(By.ID, "map-on").is_selected())
note = driver.find_element(By.ID, "map-note").text
check("the switch names the server that would see the area, never the file",
      "tile.openstreetmap.org" in note and "never your file" in note, note)
check("off: no map, and no request anywhere",
      driver.execute_script(f"return {MAP}") is None and elsewhere(resources()) == [] and server.asked == [],
      [elsewhere(resources()), server.asked])
check("off: none of the map's scripts or styles loaded", driver.execute_script(
    "return typeof L === 'undefined' && typeof Kobu.mapOf === 'undefined' && "
    "document.querySelector('link[href=\"map.css\"], link[href=\"leaflet.css\"]') === null"))

# --- The user's tile server: every mark where Web Mercator puts it ---------------------------------------------------
tiles_field = driver.find_element(By.ID, "map-tiles")
tiles_field.clear()
tiles_field.send_keys(server.template, Keys.TAB)
note = driver.find_element(By.ID, "map-note").text
check("the switch names the chosen server", server.host in note, note)
driver.find_element(By.ID, "map-on").click()
map_ready()
check("on: the tiles asked of the chosen server", len(server.asked) > 0, server.asked)
within_a_pixel("the Survey of Israel's transformation", with_survey, range(8, 19))
set_switches(["-D"])
sections_done(1)
map_ready()
within_a_pixel("the built-in shift", built_in, range(8, 19))
set_switches(["+D"])
sections_done(1)
map_ready()
asked = elsewhere(resources())
check("on: every request to the chosen server, each for a tile",
      all(a.startswith(f"http://{server.host}/") for a in asked) and
      all(p.count("/") == 3 and p.endswith(".png") for p in server.asked),
      [a for a in asked if not a.startswith(f"http://{server.host}/")] +
      [p for p in server.asked if p.count("/") != 3 or not p.endswith(".png")])

fitted = driver.execute_script(f"""const m = {MAP}.map; m.fitBounds(L.latLngBounds(arguments[0]), {{ padding: [39, 39],
  maxZoom: 17, animate: false }}); return m.getBounds().contains(L.latLngBounds(arguments[0]));""", with_survey)
check("the map fitted to the walk", fitted)
map_ready()
marks = driver.execute_script(f"""const f = {MAP}; return {{
  labels: [...f.querySelectorAll('.map-mark')].map((m) => m.getAttribute('aria-label')),
  numbers: [...f.querySelectorAll('.map-mark')].map((m) => m.firstChild ? m.firstChild.textContent : ''),
  start: f.querySelectorAll('.map-mark.start').length, end: f.querySelectorAll('.map-mark.end').length,
  ends: [...f.querySelectorAll('.map-end-label')].map((l) => l.textContent),
  route: f.querySelectorAll('path.map-route').length,
  scale: (f.querySelector('.leaflet-control-scale-line') || {{}}).textContent,
  attribution: (f.querySelector('.leaflet-control-attribution') || {{}}).textContent,
  stops: [...f.querySelectorAll('a[href], button, input, [tabindex]')].filter((e) => e.tabIndex >= 0 &&
    !e.closest('.leaflet-control-attribution')).map((e) => e.className) }};""")
check("each mark numbered as in the table, and named with its altitude",
      marks["numbers"] == [str(n) for n in range(1, 13)] and marks["labels"][0] == "1. Jaffa Gate, 772 m" and
      marks["labels"][3] == "4. Damascus Gate, 748 m", marks)
check("Start and End marked, the route a line, the scale in metres",
      marks["start"] == 1 and marks["end"] == 1 and marks["ends"] == ["Start", "End"] and marks["route"] == 1 and
      marks["scale"].endswith((" m", " km")), marks)
check("the chosen server named in the attribution", server.host in marks["attribution"], marks["attribution"])
check("the map one tab stop: its box, with no button or mark of its own in the tab order",
      len(marks["stops"]) == 1 and "map-box" in marks["stops"][0], marks["stops"])
credits = driver.execute_script(f"""return [...{MAP}.querySelectorAll('.leaflet-control-attribution a')].map((a) =>
  [a.textContent, a.getAttribute('href'), a.tabIndex, a.getClientRects().length > 0])""")
check("the attribution's links shown and links still, but no tab stop",
      credits != [] and all(href and tab < 0 and shown for _, href, tab, shown in credits), credits)
figure = driver.find_element(By.CSS_SELECTOR, "#results figure.walk-map")
check("the map's figure named by its caption", figure.accessible_name ==
      figure.find_element(By.TAG_NAME, "figcaption").text and figure.accessible_name != "", figure.accessible_name)

violations = axe_violations()
check("axe-core with the map: no violation", violations == [], violations)

# --- Keys: from point to point, said aloud, the table's row marked, and back ----------------------------------------
box = driver.find_element(By.CSS_SELECTOR, "#results figure.walk-map .map-box")
driver.execute_script("arguments[0].focus()", box)
spoken = lambda: driver.execute_script(f"return {MAP}.querySelector('[aria-live]').textContent")  # noqa: E731
shown_mark = lambda: driver.execute_script(  # noqa: E731
    f"return [...{MAP}.querySelectorAll('.map-mark')].findIndex((m) => m.classList.contains('shown')) + 1")
marked_row = lambda: driver.execute_script(  # noqa: E731
    "return [...document.querySelectorAll('#results tbody tr')].findIndex((r) => r.classList.contains('current')) + 1")
check("the map focused: the first point said, its row marked",
      spoken() == "1. Jaffa Gate, 772 m" and shown_mark() == 1 and marked_row() == 1, [spoken(), shown_mark()])
box.send_keys(Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT)
check("the arrow keys step from point to point, each said, its row marked",
      spoken() == "4. Damascus Gate, 748 m" and shown_mark() == 4 and marked_row() == 4, [spoken(), marked_row()])
box.send_keys(Keys.END)
check("End goes to the last point", shown_mark() == 12 and marked_row() == 12, shown_mark())
zoom_before = driver.execute_script(f"return {MAP}.map.getZoom()")
zoom_now = lambda: driver.execute_script(f"return {MAP}.map.getZoom()")  # noqa: E731
box.send_keys("-")
check("minus zooms out", wait_for(lambda: zoom_now() == zoom_before - 1), zoom_now())
box.send_keys("+")
check("plus zooms in", wait_for(lambda: zoom_now() == zoom_before), zoom_now())
centre_before = driver.execute_script(f"return {MAP}.map.getCenter().lng")
box.send_keys(Keys.SHIFT, Keys.ARROW_RIGHT, Keys.NULL)
check("Shift and an arrow move the map east, the point shown the same",
      wait_for(lambda: driver.execute_script(f"return {MAP}.map.getCenter().lng") > centre_before) and
      shown_mark() == 12, [centre_before, shown_mark()])
driver.execute_script("document.querySelector('#results table.waypoints [tabindex=\"0\"]').focus()")
driver.switch_to.active_element.send_keys(Keys.ARROW_DOWN, Keys.ARROW_DOWN)
check("a row of the table marks its point on the map", shown_mark() == marked_row() and shown_mark() > 0,
      [shown_mark(), marked_row()])
if shots:
    os.makedirs(shots, exist_ok=True)
    driver.execute_script(f"{MAP}.map.fitBounds(L.latLngBounds(arguments[0]), {{ padding: [39, 39], animate: false }})",
                          with_survey)
    map_ready()
    driver.find_element(By.CSS_SELECTOR, "#results figure.walk-map").screenshot(os.path.join(shots, "page-map.png"))

# --- The downloads stay the tool's bytes ------------------------------------------------------------------------------
files = take_downloads("#results .downloads li:not(.all) a")
expected, _ = native("old-city-walk.twl", walk_bytes, page_defaults)
check("with the map on, every file byte for byte the tool's", files == expected, sorted(files))

# --- Hebrew, and on paper --------------------------------------------------------------------------------------------
driver.find_element(By.ID, "language").click()
map_ready()
hebrew = driver.execute_script(f"""const f = {MAP}; return [f.querySelector('.map-box').getAttribute('aria-label'),
  f.querySelector('.map-mark').getAttribute('aria-label'), f.querySelector('figcaption').dir,
  document.getElementById('map-note').textContent];""")
check("in Hebrew: the map's name, caption and marks in Hebrew, the caption right to left",
      hebrew[0].startswith("ההליכה על מפה") and "מ׳" in hebrew[1] and hebrew[2] == "rtl" and
      server.host in hebrew[3], hebrew)
driver.find_element(By.ID, "language").click()
map_ready()
driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
printed = driver.execute_script(f"""const f = {MAP}; const shown = (q) => {{ const e = f.querySelector(q);
  return e !== null && getComputedStyle(e).display !== 'none' && e.getBoundingClientRect().height > 0; }};
  return [shown('.map-box'), shown('.leaflet-control-attribution'), shown('.leaflet-control-zoom'),
          shown('img.leaflet-tile')];""")
driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
check("on paper: the map as shown, with its attribution, without its buttons",
      printed == [True, True, False, True], printed)

for width, height in ((390, 844), (844, 390)):  # a phone upright, then on its side
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": True})
    map_ready()
    fits = driver.execute_script(f"""const r = {MAP}.querySelector('.map-box').getBoundingClientRect();
      return [r.width, r.height, document.documentElement.scrollWidth];""")
    check(f"on a phone at {width} x {height}: the map within the screen's width and height, nothing sideways",
          fits[0] <= width and fits[1] <= height and fits[2] <= width, fits)
driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                       {"width": 1280, "height": 1250, "deviceScaleFactor": 1, "mobile": False})
driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
dark = driver.execute_script(f"""const a = getComputedStyle({MAP}.querySelector('.leaflet-control-attribution'));
  return [a.color, a.backgroundColor];""")
driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
check("in dark mode: the map's attribution light on dark", dark[0] == "rgb(228, 235, 228)" and
      dark[1].startswith("rgba(20, 26, 22"), dark)

# --- A link's ?tiles=: that server, and only it ------------------------------------------------------------------------
server.asked.clear()
driver.get("file://" + os.path.join(web_build, "kobu.html") + "?tiles=" + other_server.template)
wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")
pick(walk)
map_ready()
check("?tiles=: the link's server asked, the one kept on the device not",
      len(other_server.asked) > 0 and server.asked == [] and
      all(a.startswith(f"http://{other_server.host}/") for a in elsewhere(resources())),
      [server.asked[:3], elsewhere(resources())[:3]])
check("?tiles=: the switch names the link's server", other_server.host in driver.find_element(By.ID, "map-note").text)
driver.get("file://" + os.path.join(web_build, "kobu.html"))
wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")
check("the switch remembered on the device, and the user's server, not the link's",
      driver.find_element(By.ID, "map-on").is_selected() and
      driver.find_element(By.ID, "map-tiles").get_attribute("value") == server.template)

# --- The map read as the drawing is: names wrapped inside it, the scale in the page's words, Start and End clear ----


def map_on(path, width=1280, language="en"):
    """The page at a width and in a language, the file picked, the map on over the test's own tile server."""
    open_page(width=width, language=language)
    address = driver.find_element(By.ID, "map-tiles")
    address.clear()
    address.send_keys(server.template, Keys.TAB)
    pick(path)
    driver.find_element(By.ID, "map-on").click()
    map_ready()


BIDI = "\u2066\u2067\u2068\u2069"
# A 224-character name at the walk's west and east ends, where a name shown beside its mark would leave the map.
long_name = ("The spring below the ruined terraces of the old village, reached by the path that follows the "
             "valley floor past the carob trees and the cistern, then climbs to the ridge and the lookout over "
             "the whole valley, where walks end")
assert len(long_name) == 224
ends, _ = make_twl(f"{long_name} | 169000 | 1131000 | 700 | \nMiddle | 170000 | 1131300 | 720 | \n"
                   f"{long_name} | 171000 | 1131000 | 740 | \n", "ends.twl")
CALLOUT = f"""const f = {MAP}; const c = f.querySelector('.map-callout'); const box = f.querySelector('.map-box')
    .getBoundingClientRect(); const r = c.getBoundingClientRect();
  const lines = new Set(); const broken = [];
  const walker = document.createTreeWalker(c, NodeFilter.SHOW_TEXT);
  for (let n; (n = walker.nextNode());) for (const m of n.data.matchAll(/\\S+/g)) {{
    const range = document.createRange(); range.setStart(n, m.index); range.setEnd(n, m.index + m[0].length);
    const tops = new Set([...range.getClientRects()].map((q) => Math.round(q.top)));
    tops.forEach((t) => lines.add(t)); if (tops.size > 1) broken.push(m[0]); }}
  return {{ shown: !c.hidden && r.width > 0, text: c.textContent, inside: r.left >= box.left - 0.5 &&
    r.right <= box.right + 0.5 && r.top >= box.top - 0.5 && r.bottom <= box.bottom + 0.5,
    lines: lines.size, broken, font: parseFloat(getComputedStyle(c).fontSize), at: [r.left, r.right, box.left, box.right] }};"""
for language in ("en", "he"):
    for width in (320, 360, 768, 1280, 2560):
        map_on(ends, width, language)
        box = driver.find_element(By.CSS_SELECTOR, "#results figure.walk-map .map-box")
        driver.execute_script("arguments[0].scrollIntoView({block: 'center'}); arguments[0].focus()", box)
        for key, number in ((Keys.HOME, 1), (Keys.END, 3)):
            box.send_keys(key)
            seen = driver.execute_script(CALLOUT)
            check(f"{width} px, {language}: point {number}'s 224-character name wrapped at its spaces, whole, inside the "
                  "map", seen["shown"] and seen["text"] == f"{number}. {long_name}" and seen["inside"] and
                  seen["lines"] >= 3 and seen["broken"] == [] and seen["font"] >= 12, seen)

# The scale bar: the page's words and units, as long on the screen as its length is on the map.
SCALE = f"""const m = {MAP}.map; const line = {MAP}.querySelector('.leaflet-control-scale-line');
  return [line.textContent, line.getBoundingClientRect().width, m.getCenter().lat, m.getZoom()];"""
for language, pattern in (("en", r"^(\d+) (m|km)$"), ("he", r"^(\d+) (מ׳|ק״מ)$")):
    map_on(walk, 1280, language)
    for zoom in (9, 12, 15, 18):
        driver.execute_script(f"{MAP}.map.setZoom(arguments[0], {{animate: false}})", zoom)
        text, width, lat, at_zoom = driver.execute_script(SCALE)
        plain = "".join(c for c in text if c not in BIDI)
        found = re.match(pattern, plain)
        metres = int(found.group(1)) * (1000 if found and found.group(2) in ("km", "ק״מ") else 1) if found else 0
        per_pixel = 2 * math.pi * 6378137 * math.cos(math.radians(lat)) / (256 * 2 ** at_zoom)
        lead = int(str(metres)[0]) if metres else 0
        check(f"{language}, zoom {zoom}: the scale bar in the page's words, 1, 2 or 5 times a power of ten, as long as "
              "that on the map", found is not None and lead in (1, 2, 5) and set(str(metres)[1:]) <= {"0"} and
              abs(width * per_pixel / metres - 1) < 0.03 and width <= 100.5, [text, width, per_pixel * width])

# Start and End beside their marks, covering none and covered by none, inside the map; at every zoom, and on 255
# points in Hebrew too.
LABELS = f"""const f = {MAP}; const box = f.querySelector('.map-box').getBoundingClientRect();
  const marks = [...f.querySelectorAll('.map-mark')].map((m) => m.getBoundingClientRect());
  return [...f.querySelectorAll('.map-end-label')].map((l) => {{ const r = l.getBoundingClientRect();
    const covering = marks.filter((m) => m.left < r.right && m.right > r.left && m.top < r.bottom && m.bottom > r.top)
      .length;
    const hidden = [];
    l.style.pointerEvents = 'auto'; // (the labels let taps through to the map; here they are looked for)
    for (const fx of [0.1, 0.5, 0.9]) for (const fy of [0.25, 0.75]) {{
      const e = document.elementFromPoint(r.left + fx * r.width, r.top + fy * r.height);
      if (e !== l) hidden.push(e && e.className); }}
    l.style.pointerEvents = '';
    return {{ text: l.textContent, covering, hidden, at: [r.left, r.top, r.width, r.height], inside: r.left >= box.left && r.right <= box.right &&
      r.top >= box.top && r.bottom <= box.bottom }}; }});"""
long_list = "".join(f"Point {i} | {150000 + i * 97} | {1100000 + i * 131} | {200 + i} | \n" for i in range(1, 256))
long_walk, _ = make_twl(long_list, "long.twl")
for path, language, words in ((walk, "en", ["Start", "End"]), (walk, "he", ["התחלה", "סוף"]),
                              (long_walk, "he", ["התחלה", "סוף"])):
    map_on(path, 1280, language)
    box = driver.find_element(By.CSS_SELECTOR, "#results figure.walk-map .map-box")
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", box)
    fitted_zoom = driver.execute_script(f"return {MAP}.map.getZoom()")
    for zoom in sorted({fitted_zoom, fitted_zoom - 1, fitted_zoom + 1}):
        driver.execute_script(f"{MAP}.map.setView({MAP}.map.getCenter(), arguments[0], {{animate: false}})", zoom)
        labels = driver.execute_script(LABELS)
        # (where a dense walk leaves no clear place in view, the labels still read whole, over the marks)
        check(f"{os.path.basename(path)}, {language}, zoom {zoom}: Start and End read whole, covered by no mark"
              + (", covering none" if path == walk else ""), [label["text"] for label in labels] == words and
              all(label["hidden"] == [] and (label["covering"] == 0 or path != walk)
                  for label in labels if label["inside"]), labels)
    driver.execute_script(f"{MAP}.map.setZoom(arguments[0], {{animate: false}})", fitted_zoom)
    labels = driver.execute_script(LABELS)
    check(f"{os.path.basename(path)}, {language}, fitted: Start and End in view, clear of the marks",
          all(label["inside"] and label["covering"] == 0 and label["hidden"] == [] for label in labels), labels)

map_on(walk, 1280, "he")
violations = axe_violations()
check("axe-core with the map in Hebrew: no violation", violations == [], violations)

# --- What the keys reach and what a screen reader hears of the marks -------------------------------------------------
map_on(walk)
box = driver.find_element(By.CSS_SELECTOR, "#results figure.walk-map .map-box")
driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", box)
marks = driver.find_elements(By.CSS_SELECTOR, "#results figure.walk-map .map-mark")
heard = [(mark.aria_role, mark.accessible_name) for mark in marks]
check("each mark heard as a picture named by its point, none as a button",
      all(role in ("img", "image") for role, _ in heard) and heard[3][1] == "4. Damascus Gate, 748 m", heard)
SHOWN_MARK = f"""const f = {MAP}; const m = f.querySelectorAll('.map-mark')[arguments[0]].getBoundingClientRect();
  return [m.left + m.width / 2, m.top + m.height / 2, m.width / 2];"""


def ring(number):
    """The pixels of a ring 2 to 4 px outside the mark numbered so: where its outline is drawn when it is shown."""
    cx, cy, r = driver.execute_script(SHOWN_MARK, number - 1)
    shot = Image.open(io.BytesIO(driver.get_screenshot_as_png())).convert("RGB")
    return [shot.getpixel((round(cx + (r + d) * math.cos(a / 16 * math.pi)), round(cy + (r + d) * math.sin(a / 16 * math.pi))))
            for a in range(32) for d in (2.5, 3.5)]


driver.execute_script("arguments[0].focus()", box)
box.send_keys(Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT)
with_outline = ring(4)
box.send_keys(Keys.ESCAPE)
gone = driver.execute_script(f"""const f = {MAP}; return [f.querySelector('.map-callout').hidden,
  f.querySelectorAll('.map-mark.shown').length, document.querySelectorAll('#results tr.current').length];""")
without_outline = ring(4)
dark_ring = sum(1 for a, b in zip(with_outline, without_outline) if a != b and sum(a) < 200)
check("the point shown drawn with a dark ring around its mark", dark_ring >= len(with_outline) * 0.8,
      [dark_ring, len(with_outline), with_outline[:4], without_outline[:4]])
check("Escape hides the point shown: no name, no mark or row marked", gone == [True, 0, 0], gone)
driver.execute_script(f"{MAP}.map.setZoom(17, {{animate: false}})")
box.send_keys(*["+"] * 6)
check("plus zooms no further than the largest zoom", wait_for(lambda: zoom_now() == 19) and
      (time.sleep(0.5) or zoom_now() == 19), zoom_now())
box.send_keys("-")
check("at the largest zoom, minus still zooms out", wait_for(lambda: zoom_now() == 18), zoom_now())
time.sleep(0.5)  # the zoom's animation ended, which a zoom from outside would otherwise wait for
driver.execute_script(f"{MAP}.map.setZoom(3, {{animate: false}})")
box.send_keys(*["-"] * 4)
box.send_keys("+")
check("at the smallest zoom, plus still zooms in", wait_for(lambda: zoom_now() == 3), zoom_now())

# A tile address that is none: the map drawn from the default tiles, as the note says (the test lets no request
# leave: OpenStreetMap's are refused in the browser).
open_page()
driver.execute_cdp_cmd("Network.enable", {})
driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": ["*tile.openstreetmap.org*"]})
address = driver.find_element(By.ID, "map-tiles")
address.clear()
address.send_keys("not a tile address", Keys.TAB)
pick(walk)
driver.find_element(By.ID, "map-on").click()
drawn = wait_for(lambda: driver.execute_script(f"return {MAP} !== null && {MAP}.querySelectorAll('img.leaflet-tile').length > 0"), 10)
seen = driver.execute_script(f"""const f = {MAP}; return f && [f.querySelector('.leaflet-control-attribution').textContent,
  [...f.querySelectorAll('img.leaflet-tile')].map((t) => new URL(t.src, location.href).host).filter((h) => h)[0] || '',
  document.getElementById('map-note').textContent];""")
driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": []})
driver.execute_cdp_cmd("Network.disable", {})
check("a tile address that is none: the map drawn from OpenStreetMap's tiles, with their attribution, and said",
      drawn and "OpenStreetMap" in seen[0] and "not a tile address" in seen[2], seen)
driver.get_log("browser")  # the refused tiles are the test's doing

# --- The hiker's own map file: no request at all ---------------------------------------------------------------------
map_zooms = range(13, 17)
mbtiles = os.path.join(work, "old-city.mbtiles")
make_mbtiles(mbtiles, list(tiles_around(with_survey, map_zooms)))
pmtiles = os.path.join(work, "old-city.pmtiles")
make_pmtiles(pmtiles, list(tiles_around(with_survey, map_zooms)))
for path, kind in ((mbtiles, "MBTiles"), (pmtiles, "PMTiles")):
    open_page()
    server.asked.clear()
    other_server.asked.clear()
    pick(walk)
    driver.find_element(By.ID, "map-file").send_keys(path)
    map_ready()
    shown = driver.find_element(By.ID, "map-file-shown").text
    check(f"{kind}: the map file named as the map's source", os.path.basename(path) in shown, shown)
    within_a_pixel(f"{kind}", with_survey, [14, 16])
    attribution = driver.execute_script(f"return {MAP}.querySelector('.leaflet-control-attribution').textContent")
    check(f"{kind}: the file's attribution shown as text, never markup",
          "<b>test</b> tiles" in attribution, attribution)
    check(f"{kind}: no request at all", elsewhere(resources()) == [] and server.asked == [] and
          other_server.asked == [], [elsewhere(resources()), server.asked, other_server.asked])
    driver.find_element(By.ID, "map-file-forget").click()
    check(f"{kind}: let go of, no map", driver.execute_script(f"return {MAP}") is None)
vector = os.path.join(work, "old-city-vector.pmtiles")
make_pmtiles(vector, list(tiles_around(with_survey, map_zooms)), vector=True)
open_page()
pick(walk)
driver.find_element(By.ID, "map-file").send_keys(vector)
drawn = wait_for(lambda: driver.execute_script(f"""const f = {MAP};
  const tiles = f ? [...f.querySelectorAll('.leaflet-tile-pane canvas')] : [];
  return tiles.length > 0 && tiles.every((c) => c.width > 0);"""), 20)
land = driver.execute_script(f"""const c = {MAP}.querySelector('.leaflet-tile-pane canvas');
  const [r, g, b, a] = c.getContext('2d').getImageData(c.width / 2, c.height / 2, 1, 1).data; return [r, g, b, a];""") \
    if drawn else None
check("PMTiles of vector tiles: drawn with the basemap's style, the land painted", drawn and land[3] == 255, land)
check("PMTiles of vector tiles: no request at all", elsewhere(resources()) == [], elsewhere(resources()))

# A map file cut short, as a copy or a download that stopped leaves it: said, its tiles that cannot be drawn counted
# and hatched, never a broken picture; an MBTiles file cut in half or to nothing said to be a damaged one.
with open(pmtiles, "rb") as f:
    whole = f.read()
cut_pmtiles = write("cut-30.pmtiles", whole[:len(whole) * 3 // 10])
open_page()
pick(walk)
driver.find_element(By.ID, "map-file").send_keys(cut_pmtiles)
wait.until(lambda d: d.execute_script(f"return {MAP} !== null"))
driver.execute_script(f"{MAP}.scrollIntoView({{block: 'center'}}); {MAP}.map.setView(arguments[0], 14, {{animate: false}})",
                      with_survey[0])  # a zoom of which the cut left some tiles
settled = wait_for(lambda: driver.execute_script(f"return !{MAP}.classList.contains('tiles-loading')"), 20)
time.sleep(0.5)
damage = driver.execute_script(f"""const f = {MAP}; const tiles = [...f.querySelectorAll('img.leaflet-tile')];
  return [document.getElementById('map-file-shown').textContent, f.querySelector('.map-failures').textContent,
    tiles.filter((t) => t.src.startsWith('data:image/svg') && getComputedStyle(t).visibility === 'visible').length,
    tiles.length,
    tiles.filter((t) => t.complete && t.naturalWidth === 0 && t.getAttribute('src')).length];""")
check("a PMTiles file cut to 30 %: said to be cut or damaged",
      "cut-30.pmtiles is cut or damaged: some of its tiles cannot be drawn." in damage[0], damage)
check("a PMTiles file cut to 30 %: the tiles that cannot be drawn hatched and counted under the map, no broken "
      "picture", settled and damage[2] > 0 and damage[2] < damage[3] and damage[4] == 0 and
      re.fullmatch(r"(\d+) tiles of this map could not be drawn; they are hatched\.", damage[1]) is not None and
      int(damage[1].split()[0]) >= damage[2], damage)
with open(mbtiles, "rb") as f:
    whole = f.read()
for name, data in (("half.mbtiles", whole[:len(whole) // 2]), ("empty.mbtiles", b"")):
    open_page()
    pick(walk)
    driver.find_element(By.ID, "map-file").send_keys(write(name, data))
    wait.until(lambda d: d.find_element(By.ID, "map-file-shown").text not in ("", f"Opening {name}…"))
    said = driver.find_element(By.ID, "map-file-shown").text
    check(f"an MBTiles file {'cut in half' if data else 'of 0 bytes'}: said to be a damaged one",
          (f"{name}: a damaged MBTiles file" in said or f"{name} is cut or damaged" in said) and
          "not an MBTiles" not in said, said)

# On paper with the map on, several files: every section's map printed with its tiles, or left out with a word;
# never an empty frame. (Chromium prints to PDF as it prints to paper; poppler's tools read it back.)
open_page()
address = driver.find_element(By.ID, "map-tiles")
address.clear()
address.send_keys(server.template, Keys.TAB)
drop([(f"walk {n}.twl", walk_bytes) for n in range(1, 5)])
sections_done(4)
driver.find_element(By.ID, "map-on").click()
wait.until(lambda d: d.execute_script(f"return {MAP} !== null && !{MAP}.classList.contains('tiles-loading')"))


def printed_maps(name):
    """The page printed to PDF: the pages (from 0) with a map's caption, how many maps are left out with a word, and
    how many pictures each page holds."""
    pdf = write(name, base64.b64decode(driver.print_page()))
    pages = int(subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout.split("Pages:")[1].split()[0])
    images = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True).stdout.splitlines()[2:]
    per_page = [sum(1 for line in images if int(line.split()[0]) == page) for page in range(1, pages + 1)]
    texts = [subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), pdf, "-"], capture_output=True,
                            text=True).stdout.replace("\n", " ") for page in range(1, pages + 1)]
    framed = [page for page, text in enumerate(texts) if "route on the map" in text]
    return framed, sum(text.count("left out of the paper") for text in texts), per_page


for attempt in ("first", "second"):
    framed, left_out, per_page = printed_maps(f"print-{attempt}.pdf")
    check(f"printed with the map on, {attempt} print: each of 4 maps printed with its tiles or left out with a word, "
          "never an empty frame", len(framed) + left_out == 4 and all(per_page[page] > 0 for page in framed) and
          len(framed) >= 1, [framed, left_out, per_page])
    time.sleep(3)  # the tiles of the maps drawn for the first print come meanwhile
# The page's own Print waits for every map's tiles: then every map is on the paper with them.
drop([(f"walk {n}.twl", walk_bytes) for n in range(1, 5)])
sections_done(4)
driver.execute_script("""window.printed = null; window.print = () => { window.printed =
  [...document.querySelectorAll('#results figure.walk-map')].map((f) => f.tilesDrawn()); };""")
driver.find_element(By.ID, "print-with-maps").click()
waited = wait_for(lambda: driver.execute_script("return window.printed !== null"), 60)
framed, left_out, per_page = printed_maps("print-waited.pdf")
driver.execute_script("window.dispatchEvent(new Event('afterprint'))")
check("Print, each map with its tiles: printed once every map's tiles have come, each map on the paper with them",
      waited and driver.execute_script("return window.printed") == [True] * 4 and len(framed) == 4 and
      left_out == 0 and all(per_page[page] > 0 for page in framed), [waited, framed, left_out, per_page])

not_a_map = write("walk.mbtiles", walk_bytes)
open_page()
pick(walk)
driver.find_element(By.ID, "map-file").send_keys(not_a_map)
wait.until(lambda d: d.find_element(By.ID, "map-file-shown").text != "")
said = driver.find_element(By.ID, "map-file-shown").text
check("a file that is no map: said so, and no map", "not an MBTiles or PMTiles" in said and
      driver.execute_script(f"return {MAP}") is None, said)

errors = [entry["message"] for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
check("no error in the browser's console", errors == [], "\n  ".join(errors))
finish()
