// The grid's reference points, kept as data in reference_points.txt (its opening lines describe the columns and the
// routes): one test for each route checks every row of that route, and a failure names the row's line there.

#include "grid/grid.h"
#include "grid/grid_steps.h"
#include "writers/writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace kobu {
namespace {

const char* const reference_points = KOBU_GRID_REFERENCE_POINTS;

struct ReferenceRow {
  int line = 0; // in reference_points.txt, from 1
  std::string point, route;
  std::vector<std::string> input, expected; // the figures as written
  std::string tolerance;                    // a figure, or "printed"
};

// One line of the file: "point route input... -> expected... tolerance". Anything else, a comment or a blank line
// aside, is a row with no route, which no route takes and the check of the file reports.
ReferenceRow row_of(const std::string& text, int line) {
  ReferenceRow row;
  row.line = line;
  std::istringstream words(text);
  words >> row.point >> row.route;
  bool after_arrow = false;
  for (std::string word; words >> word;) {
    if (word == "->" && !after_arrow) {
      after_arrow = true;
    } else {
      (after_arrow ? row.expected : row.input).push_back(word);
    }
  }
  if (!after_arrow || row.expected.size() < 2) {
    row.route.clear();
    return row;
  }
  row.tolerance = row.expected.back();
  row.expected.pop_back();
  return row;
}

std::vector<ReferenceRow> read_reference_rows() {
  std::ifstream file(reference_points);
  EXPECT_TRUE(file) << "cannot read " << reference_points;
  std::vector<ReferenceRow> rows;
  int line = 0;
  for (std::string text; std::getline(file, text);) {
    ++line;
    if (!text.empty() && text.back() == '\r') {
      text.pop_back();
    }
    if (text.find_first_not_of(" \t") != std::string::npos && text[text.find_first_not_of(" \t")] != '#') {
      rows.push_back(row_of(text, line));
    }
  }
  return rows;
}

// A figure as written, or NaN (which no comparison passes) for anything that is not one whole.
double figure(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' ? value : std::numeric_limits<double>::quiet_NaN();
}

// A row's input figures as latitude and longitude, or as easting and northing on the grid (whole metres).
GeoPosition geographic_input(const ReferenceRow& row) { return {figure(row.input[0]), figure(row.input[1])}; }
std::uint32_t grid_input(const ReferenceRow& row, std::size_t index) {
  const double value = figure(row.input[index]);
  if (!(value >= 0 && value <= 4294967295.0 && value == std::floor(value))) {
    ADD_FAILURE_AT(reference_points, row.line) << row.input[index] << " is no easting or northing of the grid";
    return 0;
  }
  return static_cast<std::uint32_t>(value);
}

// A figure worked out against the row's expected one, within the row's tolerance; a failure names the row's line.
void expect_figure(const ReferenceRow& row, const std::string& expected, double value) {
  if (row.tolerance == "printed") {
    const std::string printed(fixed6(value).text());
    if (printed != expected) {
      ADD_FAILURE_AT(reference_points, row.line)
          << row.point << " " << row.route << ": prints " << printed << " where " << expected << " is expected";
    }
    return;
  }
  const double off = std::fabs(value - figure(expected));
  if (!(off <= figure(row.tolerance))) {
    ADD_FAILURE_AT(reference_points, row.line)
        << row.point << " " << row.route << ": " << std::setprecision(17) << value << " where " << expected
        << " is expected within " << row.tolerance << " (off by " << std::setprecision(3) << off << ")";
  }
}

// Each row of a route, with so many input and expected figures, handed to check.
template <typename Check>
void for_each_row(const std::string& route, std::size_t inputs, std::size_t expected, Check check) {
  int checked = 0;
  for (const ReferenceRow& row : read_reference_rows()) {
    if (row.route != route) {
      continue;
    }
    if (row.input.size() != inputs || row.expected.size() != expected) {
      ADD_FAILURE_AT(reference_points, row.line)
          << route << " takes " << inputs << " input and " << expected << " expected figures";
      continue;
    }
    check(row);
    ++checked;
  }
  EXPECT_GT(checked, 0) << "no row of " << route << " in " << reference_points;
}

struct Pair {
  double first, second;
};

// A route from two figures in to two out.
template <typename Route> void expect_pairs(const std::string& route, Route convert) {
  for_each_row(route, 2, 2, [&](const ReferenceRow& row) {
    const Pair worked = convert(row);
    expect_figure(row, row.expected[0], worked.first);
    expect_figure(row, row.expected[1], worked.second);
  });
}

TEST(ReferencePoints, EveryRowNamesOneOfTheRoutes) {
  const char* const routes[] = {"belt-clarke1880",     "belt-steps",        "belt-wgs84", "shift-seconds",
                                "palestine1923-wgs84", "belt-wgs84-survey", "belt-itm",   "israel1993-itm"};
  for (const ReferenceRow& row : read_reference_rows()) {
    bool known = false;
    for (const char* route : routes) {
      known = known || row.route == route;
    }
    if (!known) {
      ADD_FAILURE_AT(reference_points, row.line) << "no route of the list, or no \"->\" and tolerance";
    }
  }
}

TEST(ReferencePoints, PalestineBeltToClarke1880) {
  expect_pairs("belt-clarke1880", [](const ReferenceRow& row) {
    const GeoPosition p = palestine_belt_to_clarke1880(grid_input(row, 0), grid_input(row, 1));
    return Pair{p.latitude, p.longitude};
  });
}

TEST(ReferencePoints, PalestineBeltInverseProjectionStepByStep) {
  using Steps = grid_steps::InverseProjection;
  const struct {
    const char* name;
    double Steps::*value;
  } quantities[] = {{"x", &Steps::x},       {"y", &Steps::y},   {"M", &Steps::m},     {"mu", &Steps::mu},
                    {"phi1", &Steps::phi1}, {"C1", &Steps::c1}, {"T1", &Steps::t1},   {"N1", &Steps::n1},
                    {"R1", &Steps::r1},     {"D", &Steps::d},   {"phi", &Steps::phi}, {"lambda", &Steps::lambda}};
  for_each_row("belt-steps", 2, 2, [&](const ReferenceRow& row) {
    const Steps steps = grid_steps::inverse_projection(grid_input(row, 0), grid_input(row, 1));
    bool named = false;
    for (const auto& quantity : quantities) {
      if (row.expected[0] == quantity.name) {
        expect_figure(row, row.expected[1], steps.*quantity.value);
        named = true;
      }
    }
    if (!named) {
      ADD_FAILURE_AT(reference_points, row.line) << row.expected[0] << " is no quantity of the inverse projection";
    }
  });
}

TEST(ReferencePoints, PalestineBeltToWgs84ByTheBuiltInShift) {
  expect_pairs("belt-wgs84", [](const ReferenceRow& row) {
    const GeoPosition p = palestine_belt_inverse(grid_input(row, 0), grid_input(row, 1));
    return Pair{p.latitude, p.longitude};
  });
}

TEST(ReferencePoints, BuiltInShiftInArcSeconds) {
  expect_pairs("shift-seconds", [](const ReferenceRow& row) {
    const GeoPosition in = geographic_input(row);
    const auto s = grid_steps::datum_shift_seconds(in.latitude, in.longitude);
    return Pair{s.delta_phi_seconds, s.delta_lambda_seconds};
  });
}

TEST(ReferencePoints, Palestine1923ToWgs84ByTheBuiltInShift) {
  expect_pairs("palestine1923-wgs84", [](const ReferenceRow& row) {
    const GeoPosition in = geographic_input(row);
    const GeoPosition p = datum_shift_to_wgs84(in.latitude, in.longitude);
    return Pair{p.latitude, p.longitude};
  });
}

TEST(ReferencePoints, PalestineBeltToWgs84ByTheSurveyOfIsraelsTransformation) {
  expect_pairs("belt-wgs84-survey", [](const ReferenceRow& row) {
    const GeoPosition clarke = palestine_belt_to_clarke1880(grid_input(row, 0), grid_input(row, 1));
    const GeoPosition p = survey_of_israel_to_wgs84(clarke.latitude, clarke.longitude);
    return Pair{p.latitude, p.longitude};
  });
}

TEST(ReferencePoints, PalestineBeltToTheIsraeliTmGrid) {
  expect_pairs("belt-itm", [](const ReferenceRow& row) {
    const GridPosition p = israeli_tm_of(grid_input(row, 0), grid_input(row, 1));
    return Pair{p.easting, p.northing};
  });
}

TEST(ReferencePoints, Israel1993ToTheIsraeliTmGrid) {
  expect_pairs("israel1993-itm", [](const ReferenceRow& row) {
    const GeoPosition in = geographic_input(row);
    const GridPosition p = israeli_tm_forward(in.latitude, in.longitude);
    return Pair{p.easting, p.northing};
  });
}

} // namespace
} // namespace kobu
