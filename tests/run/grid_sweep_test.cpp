// Every output, byte for byte, over the grid's whole area every 2.5 km (easting 100 to 280 km, northing 900 to
// 1350 km: 13,213 points) in both datum modes, against digests of the outputs recorded when the grid code was last
// rewritten for plainness. A change that moves any printed digit of any position shows here.

#include "run/outputs.h"

#include "twl_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kobu {
namespace {

// FNV-1a, 64 bits: a digest any reader can recompute with a few lines of code.
std::uint64_t fnv1a(std::uint64_t digest, const std::string& bytes) {
  for (const char c : bytes) {
    digest = (digest ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
  }
  return digest;
}

// The four outputs of the whole area, 255 points a file, run through one digest.
std::uint64_t digest_of_the_area(const ConversionOptions& options) {
  std::vector<twl_builder::Record> points;
  for (std::uint32_t easting = 100000; easting <= 280000; easting += 2500) {
    for (std::uint32_t northing = 900000; northing <= 1350000; northing += 2500) {
      points.push_back({"p", easting, northing, static_cast<std::int32_t>(northing / 1000), ""});
    }
  }
  EXPECT_EQ(points.size(), 13213u);
  std::uint64_t digest = 0xCBF29CE484222325ULL;
  for (std::size_t start = 0; start < points.size(); start += 255) {
    const std::vector<twl_builder::Record> file(points.begin() + static_cast<std::ptrdiff_t>(start),
                                                points.begin() +
                                                    static_cast<std::ptrdiff_t>(std::min(start + 255, points.size())));
    RunOutputs run;
    gather_outputs("area.twl", options, run);
    EXPECT_EQ(convert_twl("area", TwlInput{twl_builder::file_bytes(file), false}, run.outputs, options), 0);
    for (const std::string& bytes : run.bytes) {
      digest = fnv1a(digest, bytes);
    }
  }
  return digest;
}

TEST(GridSweep, WritesTheSameBytesOverTheWholeAreaInBothDatumModes) {
  ConversionOptions built_in;
  built_in.outputs = outputs_of("WRKG");
  ConversionOptions survey = built_in;
  survey.survey_of_israel = true;
  EXPECT_EQ(digest_of_the_area(built_in), 0x4BCA50825399F96DULL);
  EXPECT_EQ(digest_of_the_area(survey), 0xB77D688758EAEF79ULL);
}

// The CSV table alone over the same points, in both modes (its Israeli TM figures are the same in both; its WGS 84
// positions are not), against digests recorded when the table was first written, once its figures had been checked
// against PROJ (proj_cross_check_test.cpp) and its fields against three readers (csv_readers_test.cpp).
TEST(GridSweep, WritesTheSameCsvTableOverTheWholeAreaInBothDatumModes) {
  ConversionOptions table;
  table.outputs = outputs_of("C");
  ConversionOptions survey = table;
  survey.survey_of_israel = true;
  EXPECT_EQ(digest_of_the_area(table), 0x71DB267D131873F2ULL);
  EXPECT_EQ(digest_of_the_area(survey), 0x16211C23F84683D2ULL);
}

} // namespace
} // namespace kobu
