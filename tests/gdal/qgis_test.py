#!/usr/bin/env python3
"""QGIS opens a TWL file through the driver: the example walk loads as valid layers with its 12 waypoints and their
names, drawn as they open with the symbols the driver gives (the colours of the map drawn are looked at), a project
holding them is saved and read back, and the map of the walk is drawn to a PNG file (the picture of QGIS in
docs/gdal.md). A cut copy of the walk lists a problems layer among the layers QGIS offers as it opens the file,
that layer holds the tool's own reports, and every layer says the trouble under Information. The waypoints are
saved as GPX with the Save As dialog's defaults; the style shipped beside the driver (gdal/twl.qml), copied beside
the file, labels them as they open (the pixels of the labels are looked at).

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
STYLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "gdal", "twl.qml")
GPX = "{http://www.topografix.com/GPX/1/1}"
os.environ["GDAL_DRIVER_PATH"] = PLUGINS  # before QGIS registers GDAL's drivers

try:
    from qgis.core import (Qgis, QgsApplication, QgsCoordinateReferenceSystem, QgsCoordinateTransform,
                           QgsMapRendererParallelJob, QgsMapSettings, QgsProject, QgsProviderRegistry,
                           QgsVectorFileWriter, QgsVectorLayer)
    from qgis.PyQt.QtCore import QSize
    from qgis.PyQt.QtGui import QColor
except ImportError:
    print("Skipped: QGIS's Python bindings are missing (python3-qgis)")
    sys.exit(1 if os.environ.get("CI", "") not in ("", "false") else 77)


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
    # Layer Properties, Information: the abstract and the title of every layer of the file.
    for name in ("waypoints", "route", "problems"):
        layer = QgsVectorLayer(cut + "|layername=" + name, name, "ogr")
        metadata = layer.metadata()
        check(metadata.abstract() == "The file ends inside waypoint 6: 5 waypoints read",
              "%s's abstract says the cut: %r" % (name, metadata.abstract()))
        check(metadata.title() == "cut.twl: cut short", "%s's title: %r" % (name, metadata.title()))
    whole = QgsVectorLayer(EXAMPLE + "|layername=waypoints", "waypoints", "ogr")
    check(whole.metadata().abstract() == "", "a whole file says nothing: %r" % whole.metadata().abstract())


def check_no_text_is_listed_as_a_dataset():
    """Text files whose first byte counts records that fit their size, which QGIS's browser listed as TWL files
    (Python's copyreg.py, its first byte '"' a count of 34) or opened through the VRT driver (QGIS's own
    Datasources2Vrt.py): with the driver loaded, no layer of them is offered."""
    import copyreg
    texts = [copyreg.__file__, os.path.join(QgsApplication.pkgDataPath(), "python", "plugins", "processing", "algs",
                                             "gdal", "Datasources2Vrt.py")]
    for text in texts:
        if os.path.isfile(text):
            offered = [sublayer.name() for sublayer in QgsProviderRegistry.instance().querySublayers(text)]
            check(offered == [], "%s offered as %s" % (text, offered))
            check(not QgsVectorLayer(text, "text", "ogr").isValid(), "%s opens as a layer" % text)


def check_save_as_gpx_with_the_dialog_s_defaults(points, folder):
    """Layer, Export, Save Features As..., GPX, as the dialog leaves it: its options for GPX, every field ticked."""
    options = QgsVectorFileWriter.SaveVectorOptions()
    options.driverName = "GPX"
    options.fileEncoding = "UTF-8"
    options.datasourceOptions = QgsVectorFileWriter.defaultDatasetOptions("GPX")
    options.layerOptions = QgsVectorFileWriter.defaultLayerOptions("GPX")
    check("GPX_USE_EXTENSIONS=NO" in options.datasourceOptions, "the dialog's GPX options: %s"
          % options.datasourceOptions)
    out = os.path.join(folder, "saved-as.gpx")
    error, message, _, _ = QgsVectorFileWriter.writeAsVectorFormatV3(points, out, QgsProject.instance().transformContext(),
                                                                     options)
    check(error == QgsVectorFileWriter.NoError, "Save As GPX: %s %s" % (error, message))
    saved = ElementTree.parse(out).getroot().findall(GPX + "wpt")
    expected = tool_gpx_waypoints()
    got = [(w.get("lat"), w.get("lon"), w.findtext(GPX + "name"), w.findtext(GPX + "desc"),
            None if w.find(GPX + "ele") is None else float(w.findtext(GPX + "ele"))) for w in saved]
    check(len(got) == 12 and [(float(a), float(b), c, d, e) for a, b, c, d, e in got] == expected,
          "every waypoint saved with its name, description and altitude: %s" % got)


def tool_gpx_waypoints():
    """The waypoints of the tool's GPX document: latitude, longitude, name, description, altitude."""
    folder = tempfile.mkdtemp()
    try:
        twl = os.path.join(folder, "walk.twl")
        shutil.copy(EXAMPLE, twl)
        subprocess.run([KOBU, "+G", twl], check=True, stdout=subprocess.DEVNULL)
        points = ElementTree.parse(os.path.join(folder, "walk.gpx")).getroot().findall(GPX + "wpt")
        return [(float(w.get("lat")), float(w.get("lon")), w.findtext(GPX + "name"), w.findtext(GPX + "desc"),
                 None if w.find(GPX + "ele") is None else float(w.findtext(GPX + "ele"))) for w in points]
    finally:
        shutil.rmtree(folder)


def draw(layers, project):
    """The layers drawn as QGIS draws its map, on Web Mercator around the first layer's features: the image, the map's
    settings and where the labels went."""
    web_mercator = QgsCoordinateReferenceSystem("EPSG:3857")
    walk = layers[0]
    extent = QgsCoordinateTransform(walk.crs(), web_mercator, project).transformBoundingBox(walk.extent())
    extent.scale(1.4)  # room for the labels
    settings = QgsMapSettings()
    settings.setLayers(layers)
    settings.setDestinationCrs(web_mercator)
    settings.setOutputSize(QSize(1000, 640))
    settings.setExtent(extent)
    settings.setBackgroundColor(QColor("#f4f1e8"))
    job = QgsMapRendererParallelJob(settings)
    job.start()
    job.waitForFinished()
    return job.renderedImage(), settings, job.takeLabelingResults()


def near(colour, hex_colour):
    wanted = QColor(hex_colour)
    return max(abs(colour.red() - wanted.red()), abs(colour.green() - wanted.green()),
               abs(colour.blue() - wanted.blue())) < 40


def check_the_symbols(image, settings, walk, project):
    """The colours where the points and the route are: the page's yellow for a waypoint, green for the start, dark for
    the end, red halfway along the first leg."""
    to_map = QgsCoordinateTransform(walk.crs(), settings.destinationCrs(), project)
    placed = [to_map.transform(feature.geometry().asPoint()) for feature in walk.getFeatures()]

    def pixel(point):
        at = settings.mapToPixel().transform(point)
        return image.pixelColor(round(at.x()), round(at.y()))

    middle = placed[5]
    halfway = type(middle)((placed[3].x() + placed[4].x()) / 2, (placed[3].y() + placed[4].y()) / 2)
    colours = {"a waypoint": (pixel(middle), "#f1c40f"), "the start": (pixel(placed[0]), "#1d7a3a"),
               "the end": (pixel(placed[-1]), "#1d2a22"), "the route": (pixel(halfway), "#c0392b")}
    for what, (colour, wanted) in colours.items():
        check(near(colour, wanted), "%s drawn %s, not %s" % (what, wanted, colour.name()))


def check_the_style_labels_the_walk(folder, project):
    """The style copied beside the file as <name>.qml: QGIS applies it as the layers open, every waypoint labelled
    with its number and name (the Hebrew one right to left), the symbols still the driver's, the route its own."""
    styled = os.path.join(folder, "styled")
    shutil.rmtree(styled, ignore_errors=True)
    os.mkdir(styled)
    twl = os.path.join(styled, "walk.twl")
    shutil.copy(EXAMPLE, twl)
    shutil.copy(STYLE, os.path.join(styled, "walk.qml"))
    points = QgsVectorLayer(twl + "|layername=waypoints", "waypoints", "ogr")
    route = QgsVectorLayer(twl + "|layername=route", "route", "ogr")
    check(points.labelsEnabled() and points.renderer().type() == "embeddedSymbol",
          "the style labels the waypoints over the driver's symbols")
    check(not route.labelsEnabled() and route.renderer().type() == "embeddedSymbol", "the route keeps its own style")
    image, settings, results = draw([points, route], project)
    check(image.save(os.path.join(folder, "qgis-labelled-walk.png")), "the labelled map is saved")
    check_the_symbols(image, settings, points, project)
    names = [name for _, _, name, _, _ in tool_gpx_waypoints()]
    texts = sorted(label.labelText for label in results.allLabels())
    wanted = sorted(("\u200f" if re.search("[\u05d0-\u05ea]", name) else "") + "%d %s" % (number, name)
                    for number, name in enumerate(names, 1))
    check(texts == wanted, "every waypoint labelled with its number and name: %s" % texts)
    # Drawn, not only placed: each label's box holds the labels' dark text on its white halo.
    for label in results.allLabels():
        box = settings.mapToPixel()
        corner = box.transform(label.labelRect.xMinimum(), label.labelRect.yMaximum())
        far = box.transform(label.labelRect.xMaximum(), label.labelRect.yMinimum())
        colours = [image.pixelColor(x, y) for x in range(int(corner.x()), int(far.x()))
                   for y in range(int(corner.y()), int(far.y()))]
        dark = sum(near(colour, "#1d2a22") for colour in colours)
        white = sum(near(colour, "#ffffff") for colour in colours)
        check(dark > 30 and white > 30, "the label %r drawn: %d dark and %d white pixels" % (label.labelText, dark,
                                                                                            white))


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
    check(names == [name for _, _, name, _, _ in tool_gpx_waypoints()],
          "the names as the tool writes them: %s" % names)
    check(route.featureCount() == 1, "one route")
    check_a_cut_file_shows_its_problems(OUTPUT)
    check_no_text_is_listed_as_a_dataset()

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

    image, settings, _ = draw([layers["waypoints"], layers["route"]], project)  # the points above the route
    picture = os.path.join(OUTPUT, "qgis-old-city-walk.png")
    check(image.save(picture), "the map is saved")
    check_the_symbols(image, settings, layers["waypoints"], project)
    check_save_as_gpx_with_the_dialog_s_defaults(layers["waypoints"], OUTPUT)
    check_the_style_labels_the_walk(OUTPUT, project)
    print("QGIS drew the walk: " + picture)
    application.exitQgis()


main()
