#!/usr/bin/env python3
"""QGIS opens a TWL file through the driver: the example walk loads as valid layers with its 12 waypoints and their
names, drawn as they open with the symbols the driver gives (the colours of the map drawn are looked at), a project
holding them is saved and read back, and the map of the walk is drawn to a PNG file (the picture of QGIS in
docs/gdal.md). A cut copy of the walk lists a problems layer among the layers QGIS offers as it opens the file,
and that layer holds the tool's own reports.

usage: qgis_test.py KOBU PLUGIN_FOLDER EXAMPLE_TWL OUTPUT_FOLDER
Exits 77 (skipped) where QGIS's Python bindings are missing, unless CI is set.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

KOBU, PLUGINS, EXAMPLE, OUTPUT = sys.argv[1:5]
os.environ["GDAL_DRIVER_PATH"] = PLUGINS  # before QGIS registers GDAL's drivers

try:
    from qgis.core import (Qgis, QgsApplication, QgsCoordinateReferenceSystem, QgsCoordinateTransform,
                           QgsMapRendererParallelJob, QgsMapSettings, QgsProject, QgsProviderRegistry,
                           QgsVectorLayer)
    from qgis.PyQt.QtCore import QSize
    from qgis.PyQt.QtGui import QColor
except ImportError:
    print("Skipped: QGIS's Python bindings are missing (python3-qgis)")
    sys.exit(1 if os.environ.get("CI", "") not in ("", "false") else 77)


def expected_names():
    """The waypoints' names as the tool's GPX document holds them."""
    folder = tempfile.mkdtemp()
    try:
        twl = os.path.join(folder, "walk.twl")
        shutil.copy(EXAMPLE, twl)
        subprocess.run([KOBU, "+G", twl], check=True, stdout=subprocess.DEVNULL)
        gpx = ElementTree.parse(os.path.join(folder, "walk.gpx")).getroot()
        return [name.text for name in gpx.iter("{http://www.topografix.com/GPX/1/1}name")][1:]  # after the route's
    finally:
        shutil.rmtree(folder)


def tool_reports(twl):
    """What the tool reports of a file, without the frame its console lines have ("** Kobu Error - " and a space)."""
    run = subprocess.run([KOBU, twl], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    frame = "** Kobu Error - "
    return [line[len(frame):].rstrip(" ") for line in run.stderr.decode("utf-8").splitlines()
            if line.startswith(frame)]


def check_a_cut_file_shows_its_problems(folder):
    """QGIS lists a file's layers as it opens it (its "Select Items to Add" dialog), and shows none of the warnings
    raised meanwhile: the problems layer is what a QGIS user sees of a cut file."""
    cut = os.path.join(folder, "cut.twl")
    with open(EXAMPLE, "rb") as whole, open(cut, "wb") as part:
        part.write(whole.read()[:600])
    counted = Qgis.SublayerQueryFlag.CountFeatures  # as the dialog shows them: "Point (8)"
    listed = {sublayer.name(): sublayer.featureCount()
              for sublayer in QgsProviderRegistry.instance().querySublayers(cut, counted)}
    check(sorted(listed) == ["problems", "route", "waypoints"], "the layers QGIS offers: %s" % sorted(listed))
    whole_file = {sublayer.name() for sublayer in QgsProviderRegistry.instance().querySublayers(EXAMPLE)}
    check("problems" not in whole_file, "no problems layer for the whole walk")
    problems = QgsVectorLayer(cut + "|layername=problems", "problems", "ogr")
    check(problems.isValid(), "the problems layer loads")
    reports = [feature["report"] for feature in problems.getFeatures()]
    expected = tool_reports(cut)
    check(reports == expected and listed["problems"] == len(expected), "the tool's reports %s, not %s"
          % (expected, reports))
    check(any(re.fullmatch(r"unexpected EOF found\. \d+ bytes read, \d+ bytes requested", report)
              for report in reports), "the cut said as the reader says it: %s" % reports)


def check(condition, what):
    if not condition:
        print("FAILED: " + what)
        sys.exit(1)


def main():
    application = QgsApplication([], False)
    application.initQgis()
    points = QgsVectorLayer(EXAMPLE + "|layername=waypoints", "waypoints", "ogr")
    route = QgsVectorLayer(EXAMPLE + "|layername=route", "route", "ogr")
    check(points.isValid() and route.isValid(), "both layers load as valid layers")
    check(points.dataProvider().storageType() == "TWL", "the TWL driver opened them, not %s"
          % points.dataProvider().storageType())
    check(points.featureCount() == 12, "12 waypoints, not %d" % points.featureCount())
    names = [feature["name"] for feature in points.getFeatures()]
    check(names == expected_names()[:12], "the names as the tool writes them: %s" % names)
    check(route.featureCount() == 1, "one route")
    check_a_cut_file_shows_its_problems(OUTPUT)

    # As the layers open, with nothing set: the symbols the driver gives each feature.
    check(points.renderer().type() == "embeddedSymbol" and route.renderer().type() == "embeddedSymbol",
          "drawn with the driver's symbols as they open, not %s and %s" % (points.renderer().type(),
                                                                         route.renderer().type()))

    project = QgsProject.instance()
    project.addMapLayers([route, points])
    project_file = os.path.join(OUTPUT, "old-city-walk.qgs")
    check(project.write(project_file), "the project is saved")
    project.clear()
    check(project.read(project_file), "the project is read back")
    layers = {layer.name(): layer for layer in project.mapLayers().values()}
    check(layers["waypoints"].isValid() and layers["waypoints"].featureCount() == 12, "the project's walk loads")

    web_mercator = QgsCoordinateReferenceSystem("EPSG:3857")
    walk = layers["waypoints"]
    extent = QgsCoordinateTransform(walk.crs(), web_mercator, project).transformBoundingBox(walk.extent())
    extent.scale(1.4)  # room for the labels
    settings = QgsMapSettings()
    settings.setLayers([layers["waypoints"], layers["route"]])  # the points above the route
    settings.setDestinationCrs(web_mercator)
    settings.setOutputSize(QSize(1000, 640))
    settings.setExtent(extent)
    settings.setBackgroundColor(QColor("#f4f1e8"))
    job = QgsMapRendererParallelJob(settings)
    job.start()
    job.waitForFinished()
    image = job.renderedImage()
    picture = os.path.join(OUTPUT, "qgis-old-city-walk.png")
    check(image.save(picture), "the map is saved")
    # The colours where the points and the route are: the page's yellow for a waypoint, green for the start, dark for
    # the end, red halfway along the first leg.
    to_map = QgsCoordinateTransform(walk.crs(), web_mercator, project)
    placed = [to_map.transform(feature.geometry().asPoint()) for feature in walk.getFeatures()]

    def pixel(point):
        at = settings.mapToPixel().transform(point)
        return image.pixelColor(round(at.x()), round(at.y()))

    def near(colour, hex_colour):
        wanted = QColor(hex_colour)
        return max(abs(colour.red() - wanted.red()), abs(colour.green() - wanted.green()),
                   abs(colour.blue() - wanted.blue())) < 40

    middle = placed[5]
    halfway = type(middle)((placed[3].x() + placed[4].x()) / 2, (placed[3].y() + placed[4].y()) / 2)
    colours = {"a waypoint": (pixel(middle), "#f1c40f"), "the start": (pixel(placed[0]), "#1d7a3a"),
               "the end": (pixel(placed[-1]), "#1d2a22"), "the route": (pixel(halfway), "#c0392b")}
    for what, (colour, wanted) in colours.items():
        check(near(colour, wanted), "%s drawn %s, not %s" % (what, wanted, colour.name()))
    print("QGIS drew the walk: " + picture)
    application.exitQgis()


main()
