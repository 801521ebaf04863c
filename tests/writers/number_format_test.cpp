#include "writers/writers.h"

#include "writer_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

namespace kobu {
namespace {

struct Case {
  double value;
  const char* text;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.text; }

class FixedSixDecimals : public ::testing::TestWithParam<Case> {};

TEST_P(FixedSixDecimals, PrintsAsTheFilesNeed) {
  EXPECT_EQ(std::string(fixed6(GetParam().value).text()), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixedSixDecimals,
    ::testing::Values(
        // Exactly half-way at the seventh decimal: away from zero, where rounding to even would go down.
        Case{34.0078125, "34.007813"}, Case{-34.0078125, "-34.007813"}, Case{0.0078125, "0.007813"},
        Case{1099511627776.0078125, "1099511627776.007813"}, Case{0.0234375, "0.023438"},
        // Plain values, and the minus sign before every negative one, zero included.
        Case{31.5, "31.500000"}, Case{-0.25, "-0.250000"}, Case{0.0, "0.000000"}, Case{-0.0, "-0.000000"},
        Case{-1e-7, "-0.000000"}, Case{850, "850.000000"}, Case{-12, "-12.000000"}, Case{35.235, "35.235000"},
        Case{31.778, "31.778000"},
        // Rounding that carries into the whole part.
        Case{0.9999996, "1.000000"}, Case{-9.9999996, "-10.000000"}, Case{999999.9999999, "1000000.000000"},
        // The far ends of the doubles.
        Case{5e-324, "0.000000"}, Case{-5e-324, "-0.000000"}, Case{1e20, "100000000000000000000.000000"},
        Case{9007199254740993.0, "9007199254740992.000000"},
        Case{DBL_MAX, "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955"
                      "86327668781715404589535143824642343213268894641827684675467035375169860499105765512820762"
                      "45490090389328944075868508455133942304583236903222948165808559332123348274797826204144723"
                      "168738177180919299881250404026184124858368.000000"},
        Case{std::numeric_limits<double>::infinity(), "inf"}, Case{-std::numeric_limits<double>::infinity(), "-inf"},
        Case{std::numeric_limits<double>::quiet_NaN(), "nan"}, Case{-std::numeric_limits<double>::quiet_NaN(), "nan"}));

TEST(FixedSixDecimals, NeverWritesMoreThanItsCapacity) { EXPECT_EQ(fixed6(-DBL_MAX).size, fixed6_capacity); }

// Whole metres print as their digits and six zero decimals: the form of the double of the same value.
TEST(FixedSixDecimals, PrintsWholeNumbersAsTheirDoubles) {
  for (const std::int32_t whole :
       {0, 1, -1, 9, 10, 772, -237, 999999, -1000000, std::numeric_limits<std::int32_t>::max(),
        std::numeric_limits<std::int32_t>::min()}) {
    EXPECT_EQ(fixed6(whole).text(), fixed6(static_cast<double>(whole)).text()) << whole;
  }
  EXPECT_EQ(fixed6(std::int32_t{772}).text(), "772.000000");
}

#ifdef __GLIBC__
// The C library's printf is exact, so away from exact half-way points it serves as an independent reference over
// doubles of every size. (Half-way points are common among large values, whose last bit is 2^-7 or coarser.)
bool is_half_way(double value) {
  static char exact[1500];
  std::snprintf(exact, sizeof exact, "%.1100f", value);
  const char* decimals = std::strchr(exact, '.') + 1;
  return decimals[6] == '5' && std::strspn(decimals + 7, "0") == std::strlen(decimals + 7);
}

TEST(FixedSixDecimals, AgreesWithTheCLibraryAwayFromHalfWayPoints) {
  std::mt19937_64 random(20261222);
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = random();
    if (i % 2 == 0) { // half of them between 2^-40 and 2^60, where the digits around the point all matter
      bits = (bits & 0x800FFFFFFFFFFFFFu) | static_cast<std::uint64_t>(1023 - 40 + static_cast<int>(bits % 100)) << 52;
    }
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (std::isnan(value) || is_half_way(value)) {
      continue;
    }
    char expected[400];
    std::snprintf(expected, sizeof expected, "%.6f", value);
    ASSERT_EQ(std::string(fixed6(value).text()), expected) << "bits " << std::hex << bits;
  }
}
#endif

TEST(Decimal, PrintsWholeNumbersWithTheirSign) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "0"}, {1, "1"}, {255, "255"}, {-777, "-777"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
  for (const auto& [value, text] : cases) {
    char digits[decimal_capacity];
    EXPECT_EQ(std::string(digits, format_decimal(value, digits)), text);
  }
}

} // namespace
} // namespace kobu
