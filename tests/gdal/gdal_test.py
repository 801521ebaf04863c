#!/usr/bin/env python3
"""The TWL driver as GIS people meet it: loaded by GDAL from the plugin folder, through GDAL's own programs and
Python's osgeo.ogr, on the example walk, against what the tool writes of the same file.

usage: gdal_test.py KOBU PLUGIN_FOLDER EXAMPLE_TWL
Exits 77 (skipped) where GDAL's programs or Python bindings are missing, unless CI is set.
"""

import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

KOBU, PLUGINS, EXAMPLE = sys.argv[1:4]
os.environ["GDAL_DRIVER_PATH"] = PLUGINS  # before osgeo registers its drivers

try:
    from osgeo import gdal, ogr

    gdal.UseExceptions()
except ImportError:
    gdal = ogr = None
if gdal is None or shutil.which("ogrinfo") is None:
    print("Skipped: GDAL's programs or Python bindings are missing (gdal-bin, python3-gdal)")
    sys.exit(1 if os.environ.get("CI", "") not in ("", "false") else 77)

GPX = "{http://www.topografix.com/GPX/1/1}"


def tool_waypoints(folder, *flags):
    """The tool's view of the example: per waypoint, (latitude, longitude) as the .wpt prints them, the altitude in
    metres as the GPX gives it (None where it gives none), and the name as the GPX holds it."""
    twl = os.path.join(folder, "walk.twl")
    shutil.copy(EXAMPLE, twl)
    subprocess.run([KOBU, "+G", *flags, twl], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(folder, "walk.wpt"), "rb") as wpt:
        lines = wpt.read().split(b"\r\n")[4:-1]
    positions = [tuple(field.strip().decode() for field in line.split(b",")[2:4]) for line in lines]
    gpx = ElementTree.parse(os.path.join(folder, "walk.gpx")).getroot()
    points = gpx.findall(GPX + "wpt")
    altitudes = [None if p.find(GPX + "ele") is None else float(p.find(GPX + "ele").text) for p in points]
    names = [p.find(GPX + "name").text for p in points]
    return [(lat, lon, alt, name) for (lat, lon), alt, name in zip(positions, altitudes, names)]


def layer_waypoints(layer):
    found = []
    for feature in layer:
        point = feature.GetGeometryRef()
        altitude = feature.GetField("ele")
        found.append(("%.6f" % point.GetY(), "%.6f" % point.GetX(), None if altitude is None else float(altitude),
                      feature.GetField("name")))
    return found


def ogrinfo(*arguments):
    return subprocess.run(["ogrinfo", *arguments], check=True, capture_output=True, text=True).stdout


class GdalPrograms(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.walk = os.path.join(self.folder, "walk.twl")
        self.expected = tool_waypoints(self.folder)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_ogrinfo_lists_the_driver_and_its_open_options(self):
        self.assertIn("TWL -vector- (rov): TWL waypoint file", ogrinfo("--formats"))
        about = ogrinfo("--format", "TWL")
        for part in ("Short Name: TWL", "Long Name: TWL waypoint file", "Extension: twl", "Supports: Virtual IO",
                     'name="DATUM"', "<Value>SURVEY_OF_ISRAEL</Value>", 'name="ALTITUDES"'):
            self.assertIn(part, about)

    def test_ogrinfo_shows_the_walk_as_the_tool_writes_it(self):
        text = ogrinfo("-ro", "-al", self.walk)
        self.assertIn("Layer name: waypoints", text)
        self.assertIn("Feature Count: 12", text)
        self.assertIn("Layer name: route", text)
        points = [line.strip() for line in text.splitlines() if line.strip().startswith("POINT (")]
        self.assertEqual(points, ["POINT (%s %s)" % (lon, lat) for lat, lon, _, _ in self.expected])
        names = [line.split(" = ", 1)[1] for line in text.splitlines() if line.strip().startswith("name (String) =")]
        self.assertEqual(names[:12], [name for _, _, _, name in self.expected])
        self.assertEqual(names[12], "walk")  # the route's
        altitudes = [line.split(" = ", 1)[1] for line in text.splitlines() if "ele (Real) =" in line]
        self.assertEqual(altitudes, ["(null)" if a is None else "%d" % a for _, _, a, _ in self.expected])
        self.assertIn("LINESTRING (%s %s," % (self.expected[0][1], self.expected[0][0]), text)

    def test_a_cut_file_is_reported_in_the_tool_s_words(self):
        cut = os.path.join(self.folder, "cut.twl")
        with open(EXAMPLE, "rb") as whole, open(cut, "wb") as part:
            part.write(whole.read()[:600])
        run = subprocess.run([KOBU, cut], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=False)
        frame = "** Kobu Error - "
        reports = [line[len(frame):].rstrip(" ") for line in run.stderr.splitlines() if line.startswith(frame)]
        self.assertRegex(reports[0], r"^unexpected EOF found\. \d+ bytes read, \d+ bytes requested$")
        shown = subprocess.run(["ogrinfo", "-ro", "-al", cut], check=True, capture_output=True, text=True)
        # The tool's words as the file opens, then in plain words as each of its layers with positions is read.
        plainly = "cut.twl: The file ends inside waypoint 6: 5 waypoints read (its problems layer lists every report)"
        self.assertEqual([line for line in shown.stderr.splitlines() if line.startswith("Warning 1: ")],
                         ["Warning 1: " + report for report in reports] + ["Warning 1: " + plainly] * 2)
        self.assertIn("meaning (String) = The file ends inside waypoint 6: 5 waypoints read", shown.stdout)
        # Each layer's metadata says it too.
        self.assertEqual(shown.stdout.count("  DESCRIPTION=The file ends inside waypoint 6: 5 waypoints read\n"), 3)
        self.assertEqual(shown.stdout.count("  IDENTIFIER=cut.twl: cut short\n"), 3)
        self.assertIn("3: problems (None)", subprocess.run(["ogrinfo", "-ro", "-q", cut], capture_output=True,
                                                           text=True, check=True).stdout)
        warnings = []
        gdal.PushErrorHandler(lambda level, number, message: warnings.append(message))
        try:
            dataset = ogr.Open(cut)  # held: a layer does not keep its dataset alive
            self.assertEqual([feature.GetField("report") for feature in dataset.GetLayerByName("problems")], reports)
        finally:
            gdal.PopErrorHandler()
        self.assertEqual(warnings, reports)

    def test_ogr2ogr_converts_to_geopackage_and_geojson(self):
        for driver, name in (("GPKG", "walk.gpkg"), ("GeoJSON", "walk.geojson")):
            with self.subTest(driver):
                out = os.path.join(self.folder, name)
                subprocess.run(["ogr2ogr", "-f", driver, out, self.walk, "waypoints"], check=True)
                converted = ogr.Open(out)  # held: a layer does not keep its dataset alive
                self.assertEqual(layer_waypoints(converted.GetLayer(0)), self.expected)
        with open(os.path.join(self.folder, "walk.geojson"), encoding="utf-8") as geojson:
            self.assertEqual(json.load(geojson)["features"][11]["properties"]["ele"], None)

    def test_ogr2ogr_to_gpx_keeps_every_text_and_altitude(self):
        out = os.path.join(self.folder, "via-gdal.gpx")
        # The whole file, with GPX's defaults: every field has a place in GPX, and nothing is said.
        result = subprocess.run(["ogr2ogr", "-f", "GPX", out, self.walk], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stderr), (0, ""))

        def points(path):
            root = ElementTree.parse(path).getroot()
            return [(float(p.get("lat")), float(p.get("lon")),
                     None if p.find(GPX + "ele") is None else float(p.find(GPX + "ele").text),
                     p.findtext(GPX + "name"), p.findtext(GPX + "desc")) for p in root.findall(GPX + "wpt")]

        self.assertEqual(points(out), points(os.path.join(self.folder, "walk.gpx")))
        written = ElementTree.parse(out).getroot()
        first = written.find(GPX + "wpt")
        self.assertRegex(first.findtext(GPX + "cmt"), r"^Palestine grid 171656/1131553, Israeli TM \d+/\d+, record 1$")
        self.assertEqual(first.findtext(GPX + "src"), "walk.twl")
        self.assertEqual(len(written.find(GPX + "rte").findall(GPX + "rtept")), 12)

    def test_grid_fields_brings_back_the_typed_fields(self):
        text = ogrinfo("-ro", "-so", "-oo", "GRID_FIELDS=YES", self.walk, "waypoints")
        fields = [line.split(":")[0] for line in text.splitlines() if re.match(r"^\w+: (Integer|Real|String)", line)]
        self.assertEqual(fields, ["number", "name", "desc", "ele", "easting", "northing", "record", "itm_easting",
                                  "itm_northing"])
        default = ogrinfo("-ro", "-so", self.walk, "waypoints")
        fields = [line.split(":")[0] for line in default.splitlines() if re.match(r"^\w+: (Integer|Real|String)", line)]
        self.assertEqual(fields, ["name", "desc", "ele", "cmt", "src"])

    def test_the_driver_takes_twl_files_only(self):
        with open(self.walk, "rb") as twl, gzip.open(os.path.join(self.folder, "walk.twl.gz"), "wb") as packed:
            packed.write(twl.read())
        self.assertIn("Feature Count: 12", ogrinfo("-ro", "-so", "/vsigzip/" + self.folder + "/walk.twl.gz",
                                                   "waypoints"))
        # Not through /vsigzip/, the gzip file is no TWL file and not claimed as one.
        raw = subprocess.run(["ogrinfo", "-ro", "-so", os.path.join(self.folder, "walk.twl.gz")], capture_output=True,
                             text=True)
        self.assertNotEqual(raw.returncode, 0)
        self.assertNotIn("not a TWL file", raw.stderr)
        self.assertIsNone(gdal.IdentifyDriverEx(os.path.join(self.folder, "walk.twl.gz"), allowed_drivers=["TWL"]))
        # A Python file whose first byte ("#", 35) counts records that fit its size, with a VRT text deep inside (as
        # QGIS's Datasources2Vrt.py has): no driver takes it, the VRT driver no more than this one.
        script = os.path.join(self.folder, "to_vrt.py")
        lines = "# -*- coding: utf-8 -*-\n" + "# a comment that fills the file, line after line\n" * 100
        record = 74 + 100 + 32
        body = bytearray(lines.encode()[:21 + 35 * record])
        for at in range(21, len(body), record):
            body[at], body[at + 23 + 100] = ord("d"), ord(" ")  # each name's length 100, each description's 32
        vrt = b"<OGRVRTDataSource><OGRVRTUnionLayer name='UnionedLayer'></OGRVRTUnionLayer></OGRVRTDataSource>"
        at = 21 + 8 * record + 1  # inside a name, past GDAL's first look
        body[at:at + len(vrt)] = vrt
        with open(script, "wb") as python:
            python.write(bytes(body))
        opened = subprocess.run(["ogrinfo", "-ro", "-q", script], capture_output=True, text=True)
        self.assertNotEqual(opened.returncode, 0, opened.stdout)
        self.assertNotIn("UnionedLayer", opened.stdout + opened.stderr)
        os.mkdir(os.path.join(self.folder, "folder.twl"))
        for name in ("folder.twl", "missing.twl"):
            with self.subTest(name):
                result = subprocess.run(["ogrinfo", "-ro", "-so", os.path.join(self.folder, name)],
                                        capture_output=True, text=True)
                self.assertNotEqual(result.returncode, 0)
                self.assertNotIn("TWL:", result.stderr)  # GDAL's own word: no TWL dataset was there to open
        about = ogrinfo("--format", "TWL")
        for part in ("Supports: Multiple vector layers.", "Supported SQL dialects: OGRSQL SQLITE", 'name="ELE_AS_25D"',
                     'name="GRID_FIELDS"'):
            self.assertIn(part, about)
        # No help topic: QGIS puts GDAL's own site before it, where no page of this driver is.
        self.assertNotIn("Help Topic", about)

    def test_open_options_switch_the_datum_and_the_altitudes(self):
        for flags, options in ((["+D"], ["DATUM=SURVEY_OF_ISRAEL"]), (["-h"], ["ALTITUDES=NO"])):
            with self.subTest(options):
                expected = tool_waypoints(self.folder, *flags)
                self.assertNotEqual(expected, self.expected)
                dataset = gdal.OpenEx(self.walk, gdal.OF_VECTOR, open_options=options)
                self.assertEqual(layer_waypoints(dataset.GetLayer("waypoints")), expected)

    def test_virtual_files_open(self):
        archive = os.path.join(self.folder, "trips.zip")
        with zipfile.ZipFile(archive, "w") as trips:
            trips.write(self.walk, "walk.twl")
        self.assertIn("Feature Count: 12", ogrinfo("-ro", "-so", "/vsizip/" + archive + "/walk.twl", "waypoints"))
        with open(self.walk, "rb") as twl:
            gdal.FileFromMemBuffer("/vsimem/walk.twl", twl.read())
        try:
            in_memory = ogr.Open("/vsimem/walk.twl")
            self.assertEqual(layer_waypoints(in_memory.GetLayer(0)), self.expected)
        finally:
            gdal.Unlink("/vsimem/walk.twl")

    def test_python_reads_by_id_with_filters_and_extent(self):
        dataset = ogr.Open(self.walk)
        layer = dataset.GetLayerByName("waypoints")
        self.assertEqual(layer.GetFeatureCount(), 12)
        self.assertTrue(layer.TestCapability(ogr.OLCRandomRead))
        self.assertEqual(layer.GetFeature(2).GetField("name"), "Tower of David, Citadel")
        west, east, south, north = layer.GetExtent()
        self.assertEqual(("%.6f" % south, "%.6f" % north),
                         (min(p[0] for p in self.expected), max(p[0] for p in self.expected)))
        self.assertEqual(("%.6f" % west, "%.6f" % east),
                         (min(p[1] for p in self.expected), max(p[1] for p in self.expected)))
        layer.SetAttributeFilter("name LIKE '%Gate' AND ele > 740")
        self.assertEqual(sorted(f.GetField("name") for f in layer), ["Damascus Gate", "Jaffa Gate", "Zion Gate"])
        layer.SetAttributeFilter(None)
        lat, lon = (float(v) for v in self.expected[8][:2])  # the lookout on the Mount of Olives, far east
        layer.SetSpatialFilterRect(lon - 0.001, lat - 0.001, lon + 0.001, lat + 0.001)
        self.assertEqual([f.GetFID() for f in layer], [9])

    def test_writing_is_refused(self):
        result = subprocess.run(["ogr2ogr", "-f", "TWL", os.path.join(self.folder, "new.twl"), self.walk],
                                capture_output=True, text=True)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("does not support data source creation", result.stderr)
        with self.assertRaisesRegex(RuntimeError, "only reads"):
            gdal.OpenEx(self.walk, gdal.OF_VECTOR | gdal.OF_UPDATE)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
