// The CSV table read back by the programs people open it with: Python's csv module, GDAL's CSV driver and
// LibreOffice Calc (through an .xlsx file read by openpyxl). Every field must come back as the text or figure it
// stands for: the files' texts, the waypoint file's positions, the file's grid values and PROJ's Israeli TM figures;
// no text may become a formula.

#include "test_support.h"
#include "twl_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace kobu {
namespace {

using testing::run_command;
using testing::shell_quoted;

const std::vector<twl_builder::Record> walk = {
    {"Tower of David, Citadel", 171731, 1131498, 770, "Museum \"the Citadel\" & ramparts"},
    {"\xE1\xF8\xE9\xEB\xFA", 171599, 1131143, -209, "line one\r\nline two"}, // Windows-1255 Hebrew
    {"\xD7\x9E\xD7\xA2\xD7\x99\xD7\x99\xD7\x9F", 200000, 1150000, 0, "=HYPERLINK(\"http://example.org\")"}, // UTF-8
    {"+972 viewpoint", 150000, 950000, 12, "@home"},
    {"-3 m below", 220000, 1250000, 5, "\tindented"},
};

// The fields each reader must give back, the texts as written here from the table's rules.
const std::vector<std::vector<std::string>> texts = {
    {"Tower of David, Citadel", "Museum \"the Citadel\" & ramparts"},
    {"\xD7\x91\xD7\xA8\xD7\x99\xD7\x9B\xD7\xAA", "line one\r\nline two"},
    {"\xD7\x9E\xD7\xA2\xD7\x99\xD7\x99\xD7\x9F", "'=HYPERLINK(\"http://example.org\")"},
    {"'+972 viewpoint", "'@home"},
    {"'-3 m below", "'\tindented"},
};

// The rows as the reader gives them, by csv_rows.py.
std::vector<std::vector<std::string>> rows_read_by(const std::string& reader, const std::string& table) {
  const auto run =
      run_command("/usr/bin/python3 " + shell_quoted(std::string(KOBU_SOURCE_DIR) + "/tests/writers/csv_rows.py") +
                  " " + reader + " " + shell_quoted(table));
  EXPECT_EQ(run.status, 0) << reader;
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line, '\x1d');) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\x1e');) {
      fields.push_back(field);
    }
    rows.push_back(fields);
  }
  return rows;
}

// As a reader that keeps a cell's line break as a line feed gives the rows: GDAL's and a spreadsheet's.
std::vector<std::vector<std::string>> with_cell_line_breaks(std::vector<std::vector<std::string>> rows) {
  for (auto& row : rows) {
    for (std::string& field : row) {
      for (std::size_t at = field.find("\r\n"); at != std::string::npos; at = field.find("\r\n", at)) {
        field.erase(at, 1);
      }
    }
  }
  return rows;
}

bool python_module_there(const std::string& module) {
  return run_command("/usr/bin/python3 -c 'import " + module + "' 2>/dev/null").status == 0;
}

class CsvReaders : public ::testing::Test {
protected:
  void SetUp() override {
    KOBU_REQUIRE_PROGRAM("cct", "proj-bin");
    testing::write_file(folder / "walk.twl", twl_builder::file_bytes(walk));
    ASSERT_EQ(testing::run_kobu(folder.path(), {"+C", "walk.twl"}).status, 0);
    // The positions as the waypoint file prints them: its fields 3 and 4.
    const auto wpt = testing::lines_of(testing::read_file(folder / "walk.wpt"));
    // PROJ's Israeli TM figures for the file's grid values, by its pipeline from EPSG:28192 to EPSG:2039.
    std::ostringstream points;
    for (const auto& record : walk) {
      points << record.easting << ' ' << record.northing << " 0 0\n";
    }
    testing::write_file(folder / "points.txt", points.str());
    const auto itm = run_command("cct -d 4 $(projinfo -s EPSG:28192 -t EPSG:2039 -o PROJ -q --single-line) < " +
                                 shell_quoted((folder / "points.txt").string()));
    std::istringstream figures(itm.out);
    expected.push_back({"Number", "Name", "Description", "Latitude", "Longitude", "Altitude (m)",
                        "Palestine Belt easting", "Palestine Belt northing", "ITM easting", "ITM northing"});
    for (std::size_t i = 0; i < walk.size(); ++i) {
      std::vector<std::string> fields;
      std::istringstream line(wpt[4 + i]);
      for (std::string field; std::getline(line, field, ',');) {
        fields.push_back(field.substr(std::min(field.find_first_not_of(' '), field.size())));
      }
      double itm_easting = 0, itm_northing = 0, height = 0, time = 0;
      figures >> itm_easting >> itm_northing >> height >> time;
      const auto metres = [](double value) { return std::to_string(static_cast<long long>(std::round(value))); };
      expected.push_back({std::to_string(i + 1), texts[i][0], texts[i][1], fields[2], fields[3],
                          walk[i].altitude != 0 ? std::to_string(walk[i].altitude) : "",
                          std::to_string(walk[i].easting), std::to_string(walk[i].northing), metres(itm_easting),
                          metres(itm_northing)});
    }
  }
  testing::ScratchFolder folder;
  std::vector<std::vector<std::string>> expected;
};

TEST_F(CsvReaders, PythonsCsvModuleReadsEveryField) {
  EXPECT_EQ(rows_read_by("python", (folder / "walk.csv").string()), expected);
}

TEST_F(CsvReaders, GdalsCsvDriverReadsEveryField) {
  if (!python_module_there("osgeo")) {
    GTEST_SKIP() << "GDAL's Python (Debian's python3-gdal) is needed";
  }
  EXPECT_EQ(rows_read_by("gdal", (folder / "walk.csv").string()), with_cell_line_breaks(expected));
}

TEST_F(CsvReaders, LibreOfficeCalcReadsEveryFieldAndRunsNoFormula) {
  KOBU_REQUIRE_PROGRAM("soffice", "libreoffice-calc-nogui");
  if (!python_module_there("openpyxl")) {
    GTEST_SKIP() << "openpyxl (Debian's python3-openpyxl) is needed";
  }
  EXPECT_EQ(rows_read_by("libreoffice", (folder / "walk.csv").string()), with_cell_line_breaks(expected));
}

} // namespace
} // namespace kobu
