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

import functools
import http.server
import io
import json
import math
import os
import sqlite3
import struct
import sys
import threading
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
