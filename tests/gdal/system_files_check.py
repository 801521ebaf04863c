#!/usr/bin/env python3
"""No file of the system is taken for a TWL file: every regular file under the folders given (by default /usr/share
and /usr/lib) small enough to be one, identified by the TWL driver as GDAL identifies a file it is asked to open or
QGIS's browser lists; each one it claims that is not named .twl is opened and named, and fails the check. Bounded in
time: after the seconds given (240 by default) it stops and says how many files it looked at.

usage: system_files_check.py PLUGIN_FOLDER [SECONDS [FOLDER...]]
Exits 77 (skipped) where GDAL's Python bindings are missing, unless CI is set.
"""

import os
import sys
import time

PLUGINS = sys.argv[1]
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 240
FOLDERS = sys.argv[3:] or ["/usr/share", "/usr/lib"]
LARGEST_TWL_FILE = 21 + 255 * (74 + 255 + 255)
os.environ["GDAL_DRIVER_PATH"] = PLUGINS  # before osgeo registers its drivers

try:
    from osgeo import gdal
except ImportError:
    print("Skipped: GDAL's Python bindings are missing (python3-gdal)")
    sys.exit(1 if os.environ.get("CI", "") not in ("", "false") else 77)

if gdal.GetDriverByName("TWL") is None:
    print("FAILED: the TWL driver is not in " + PLUGINS)
    sys.exit(1)

deadline = time.monotonic() + SECONDS
looked_at = 0
taken = []
named_twl = []
out_of_time = False
for folder in FOLDERS:
    for root, folders, files in os.walk(folder):
        folders.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            try:
                if os.path.islink(path) or not os.path.isfile(path) or os.path.getsize(path) > LARGEST_TWL_FILE:
                    continue
            except OSError:
                continue
            looked_at += 1
            if gdal.IdentifyDriverEx(path, gdal.OF_VECTOR, allowed_drivers=["TWL"]) is not None:
                (named_twl if name.lower().endswith(".twl") else taken).append(path)
            if time.monotonic() > deadline:
                out_of_time = True
                break
        if out_of_time:
            break
    if out_of_time:
        break

print("%d files looked at under %s%s" % (looked_at, " and ".join(FOLDERS),
                                         ", stopped after %g s" % SECONDS if out_of_time else ", every one"))
for path in named_twl:
    print("named .twl, judged by the conversion: " + path)
gdal.PushErrorHandler("CPLQuietErrorHandler")
opened = [path for path in taken if gdal.OpenEx(path, gdal.OF_VECTOR, allowed_drivers=["TWL"]) is not None]
gdal.PopErrorHandler()
for path in taken:
    print("FAILED: taken for a TWL file%s: %s" % (" and opened" if path in opened else "", path))
sys.exit(1 if taken else 0)
