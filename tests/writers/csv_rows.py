#!/usr/bin/env python3
"""Prints the rows of a CSV table, read by one of the readers people use, as UTF-8: each field ended by the byte 1E
(record separator) and each row by 1D (group separator), bytes no field holds. The readers:
python (its csv module), gdal (GDAL's CSV driver, through osgeo.ogr) or libreoffice (LibreOffice Calc converts the
table to .xlsx, whose cells openpyxl reads back; numbers come back as their shortest text, and a cell that holds
a formula is printed as "FORMULA", since none may).

Usage: csv_rows.py READER TABLE.csv"""

import csv
import os
import subprocess
import sys
import tempfile


def by_python(path):
    with open(path, encoding="utf-8-sig", newline="") as table:
        return list(csv.reader(table))


def by_gdal(path):
    from osgeo import ogr

    ogr.UseExceptions()
    source = ogr.Open(path)
    layer = source.GetLayer(0)
    definition = layer.GetLayerDefn()
    rows = [[definition.GetFieldDefn(i).GetName() for i in range(definition.GetFieldCount())]]
    for feature in layer:
        rows.append([feature.GetFieldAsString(i) for i in range(definition.GetFieldCount())])
    return rows


def by_libreoffice(path):
    import openpyxl

    with tempfile.TemporaryDirectory() as folder:
        # 44: comma, 34: double quote, 76: UTF-8, 1: from the first line; a profile of its own, so that runs at once
        # do not wait for each other.
        subprocess.run(
            ["soffice", f"-env:UserInstallation=file://{folder}/profile", "--headless", "--convert-to", "xlsx",
             "--infilter=CSV:44,34,76,1", "--outdir", folder, path],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        book = openpyxl.load_workbook(os.path.join(folder, os.path.splitext(os.path.basename(path))[0] + ".xlsx"))
        rows = []
        for row in book.active.iter_rows():
            cells = []
            for cell in row:
                if cell.data_type == "f":
                    cells.append("FORMULA")
                elif cell.value is None:
                    cells.append("")
                elif isinstance(cell.value, float):
                    cells.append(str(int(cell.value)) if cell.value.is_integer() else f"{cell.value:.6f}")
                else:
                    cells.append(str(cell.value))
            rows.append(cells)
        return rows


readers = {"python": by_python, "gdal": by_gdal, "libreoffice": by_libreoffice}
for row in readers[sys.argv[1]](sys.argv[2]):
    sys.stdout.buffer.write(b"".join(field.encode() + b"\x1e" for field in row) + b"\x1d")
