#!/usr/bin/env python3
"""The TWL driver beside GDAL's GPX driver from Python's osgeo.ogr, as a script reads a walk: open the file, and for
every waypoint and the route their fields (as a dict) and their geometries' coordinates. Prints the time of one such read of
each file, in milliseconds (the best of several rounds), and their ratio.

usage: driver_python.py PLUGIN_FOLDER WALK_TWL WALK_GPX
"""

import os
import sys
import timeit

os.environ["GDAL_DRIVER_PATH"] = sys.argv[1]  # before osgeo registers its drivers
from osgeo import gdal, ogr  # noqa: E402

gdal.UseExceptions()


def read(path, driver, layers):
    dataset = gdal.OpenEx(path, gdal.OF_VECTOR, allowed_drivers=[driver])
    for name in layers:
        for feature in dataset.GetLayerByName(name):
            feature.items()
            geometry = feature.GetGeometryRef()
            if geometry is not None:
                geometry.GetPoints()


def best_ms(path, driver, layers):
    rounds = timeit.repeat(lambda: read(path, driver, layers), number=20, repeat=7)
    return min(rounds) / 20 * 1000


twl_ms = best_ms(sys.argv[2], "TWL", ["waypoints", "route"])
gpx_ms = best_ms(sys.argv[3], "GPX", ["waypoints", "routes"])
print("%.3f %.3f %.2f" % (twl_ms, gpx_ms, twl_ms / gpx_ms))
