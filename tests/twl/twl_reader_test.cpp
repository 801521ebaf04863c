/*
 * Runs the header and waypoint readers over byte strings built in memory and checks the fields
 * they give and the problem text they leave. The header is read first and the waypoints follow in
 * file order, since each read goes on from where the last one stopped. One reused waypoint takes
 * record after record, so a later record must replace what an earlier one left. Short input is
 * made by cutting a good file at chosen lengths, and a failed read by a stream opened only for
 * writing.
 */
#include "twl/twl.h"

#include "platform/text_file.h"

#include "test_support.h"
#include "twl_builder.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

using twl_builder::file_bytes;
using twl_builder::header_bytes;
using twl_builder::Record;
using twl_builder::record_bytes;

// A reader over the given bytes, which it keeps.
struct ReaderOver {
  // Members are initialised in the order they are declared, whatever the order here: the input is
  // made from the bytes and the reader from the input, so the three declarations must keep their
  // order.
  explicit ReaderOver(std::string file) : bytes(std::move(file)), input{bytes, false}, reader(input) {}
  std::string bytes;
  TwlInput input;
  TwlReader reader;
};

TEST(TwlReader, ReadsTheCountAndEveryFieldOfARecord) {
  ReaderOver over(file_bytes({{"A1", 170251, 1126868, 850, "Spring"}, {"B2", 200000, 1150000, -12, "Dry well"}}));
  ASSERT_EQ(read_twl_header(over.reader), 2);

  TwlWaypoint waypoint;
  ASSERT_TRUE(read_twl_waypoint(over.reader, waypoint));
  EXPECT_EQ(twl_text(waypoint.name), "A1");
  EXPECT_EQ(twl_text(waypoint.description), "Spring");
  EXPECT_EQ(waypoint.easting, 170251u);
  EXPECT_EQ(waypoint.northing, 1126868u);
  EXPECT_EQ(waypoint.altitude, 850);

  ASSERT_TRUE(read_twl_waypoint(over.reader, waypoint));
  EXPECT_EQ(twl_text(waypoint.name), "B2");
  EXPECT_EQ(twl_text(waypoint.description), "Dry well");
  EXPECT_EQ(waypoint.northing, 1150000u);
  EXPECT_EQ(waypoint.altitude, -12);
  EXPECT_EQ(over.reader.problem, "");
}

TEST(TwlReader, AnEmptyListIsTheHeaderAlone) {
  ReaderOver over(header_bytes(0));
  // A header that cannot be read gives 0 too, so it is the empty problem that tells a valid empty
  // list from a failure.
  EXPECT_EQ(read_twl_header(over.reader), 0);
  EXPECT_EQ(over.reader.problem, "");
}

TEST(TwlReader, TakesCoordinatesAsUnsignedAndTheAltitudeAsSigned) {
  // Both coordinates have their top bit set: read as signed 32-bit numbers they would come out as
  // -1 and -2147483648.
  ReaderOver over(file_bytes({{"", 0xFFFFFFFF, 0x80000000, -1, ""}}));
  read_twl_header(over.reader);
  TwlWaypoint waypoint;
  ASSERT_TRUE(read_twl_waypoint(over.reader, waypoint));
  EXPECT_EQ(waypoint.easting, 4294967295u);
  EXPECT_EQ(waypoint.northing, 2147483648u);
  EXPECT_EQ(waypoint.altitude, -1);
  EXPECT_EQ(twl_text(waypoint.name), "");
  EXPECT_EQ(twl_text(waypoint.description), "");
}

TEST(TwlReader, KeepsTextsOfEveryLengthWholeAndStaysInStep) {
  // 255 is the largest length the single length byte can hold. The short record behind it is read
  // correctly only if all 255 bytes of both texts were consumed.
  const std::string long_name(255, 'n');
  const std::string long_description(255, 'd');
  ReaderOver over(file_bytes({{long_name, 1, 2, 3, long_description}, {"next", 4, 5, 6, "after"}}));
  read_twl_header(over.reader);
  TwlWaypoint waypoint;
  ASSERT_TRUE(read_twl_waypoint(over.reader, waypoint));
  EXPECT_EQ(twl_text(waypoint.name), long_name);
  EXPECT_EQ(twl_text(waypoint.description), long_description);
  ASSERT_TRUE(read_twl_waypoint(over.reader, waypoint));
  EXPECT_EQ(twl_text(waypoint.name), "next");
  EXPECT_EQ(waypoint.easting, 4u);
  EXPECT_EQ(twl_text(waypoint.description), "after");
}

TEST(TwlReader, AZeroByteEndsATextButEveryByteIsStillRead) {
  // The explicit lengths 5 and 3 keep the zero bytes, where a plain literal would end at the first
  // one. The easting 7 and the name of the second record show that the bytes after the zero were
  // passed over and not taken for the next field.
  ReaderOver over(file_bytes({{std::string("ab\0cd", 5), 7, 8, 9, std::string("x\0y", 3)}, {"B", 1, 1, 1, "b"}}));
  read_twl_header(over.reader);
  TwlWaypoint waypoint;
  ASSERT_TRUE(read_twl_waypoint(over.reader, waypoint));
  EXPECT_EQ(twl_text(waypoint.name), "ab");
  EXPECT_EQ(twl_text(waypoint.description), "x");
  EXPECT_EQ(waypoint.easting, 7u);
  ASSERT_TRUE(read_twl_waypoint(over.reader, waypoint));
  EXPECT_EQ(twl_text(waypoint.name), "B");
}

// A file cut short: where the cut falls, the one message it gives, and the description of the record it falls in
// when that record is whole (a record lacking only its trailing block has every field it needs), else null.
struct Cut {
  const char* where;
  std::size_t length; // bytes kept of the file below
  const char* message;
  const char* description;
};
// GoogleTest prints the parameter of a failing case through this; the case names carry only an
// index.
void PrintTo(const Cut& c, std::ostream* os) { *os << "cut " << c.where; }

// Header, then one record: L = 5, name, 8 bytes, coordinates, 2 bytes, altitude, D = 6, description, 50 bytes.
const std::string cut_file = file_bytes({{"Tower", 171731, 1131498, 770, "Museum"}});

class TwlReaderCut : public ::testing::TestWithParam<Cut> {};

TEST_P(TwlReaderCut, ReportsTheFirstShortReadOnceAndReadsNothingAfterIt) {
  const Cut cut = GetParam();
  ReaderOver over(cut_file.substr(0, cut.length));
  TwlWaypoint waypoint;
  const int count = read_twl_header(over.reader);
  // A count of 0 stops here without a waypoint read, so the message checked next is the header's
  // own.
  const bool whole = count > 0 && read_twl_waypoint(over.reader, waypoint);
  EXPECT_EQ(over.reader.problem, cut.message);
  EXPECT_EQ(whole, cut.description != nullptr);
  // A failed EXPECT does not end the test, so this keeps a null description out of the comparison
  // below.
  if (whole && cut.description != nullptr) {
    EXPECT_EQ(twl_text(waypoint.name), "Tower");
    EXPECT_EQ(waypoint.altitude, 770);
    EXPECT_EQ(twl_text(waypoint.description), cut.description);
  }
  // Nothing more is read, and the first message stands.
  EXPECT_FALSE(read_twl_waypoint(over.reader, waypoint));
  EXPECT_EQ(over.reader.problem, cut.message);
}

// The whole file has 106 bytes: count and header at 0 to 20, name length at 21, name 22 to 26,
// unused block 27 to 34, coordinates 35 to 42, two bytes and the altitude 43 to 48, description
// length at 49, description 50 to 55, trailing block 56 to 105. A cut at 24 thus leaves 2 of the 5
// name bytes. A missing length byte counts as 0 and gives no message itself; the block after it
// does.
INSTANTIATE_TEST_SUITE_P(
    EveryField, TwlReaderCut,
    ::testing::Values(
        Cut{"an empty file: no count byte, so no waypoints", 0,
            "unexpected EOF found. 0 bytes read, 20 bytes requested", nullptr},
        Cut{"inside the header", 5, "unexpected EOF found. 4 bytes read, 20 bytes requested", nullptr},
        Cut{"before the name length: an empty name, then the block after it", 21,
            "unexpected EOF found. 0 bytes read, 8 bytes requested", nullptr},
        Cut{"inside the name", 24, "unexpected EOF found. 2 bytes read, 5 bytes requested", nullptr},
        Cut{"inside the first unused block", 30, "unexpected EOF found. 3 bytes read, 8 bytes requested", nullptr},
        Cut{"inside the coordinates", 38, "unexpected EOF found. 3 bytes read, 8 bytes requested", nullptr},
        Cut{"inside the altitude", 47, "unexpected EOF found. 4 bytes read, 6 bytes requested", nullptr},
        Cut{"before the description length: an empty description, then the trailing block", 49,
            "unexpected EOF found. 0 bytes read, 50 bytes requested", ""},
        Cut{"inside the description", 53, "unexpected EOF found. 3 bytes read, 6 bytes requested", nullptr},
        Cut{"right after the description", 56, "unexpected EOF found. 0 bytes read, 50 bytes requested", "Museum"},
        Cut{"one byte before the end", 105, "unexpected EOF found. 49 bytes read, 50 bytes requested", "Museum"}),
    [](const auto& test) { return "case_" + std::to_string(test.index); });

// A read that fails before the end of the file (here a stream that cannot be read at all) is reported by the
// stream's error indicator, as the tool has always reported it.
TEST(TwlReader, ReportsAFailingReadByItsErrorIndicator) {
  const testing::ScratchFolder folder;
  std::FILE* write_only = std::fopen((folder / "write-only.twl").string().c_str(), "wb");
  ASSERT_NE(write_only, nullptr);
  char buffer[16];
  // Starts at a value other than 0, so that the check below shows the call has set it.
  std::size_t size = 99;
  EXPECT_FALSE(read_and_close(write_only, buffer, sizeof buffer, size));
  EXPECT_EQ(size, 0u);
  // The true marks the input as ended by a failed read, which gives the error message in place of
  // the one for an unexpected end.
  TwlReader reader(TwlInput{{buffer, size}, true});
  EXPECT_EQ(read_twl_header(reader), 0);
  EXPECT_EQ(reader.problem, "Error 200 while reading input stream");
}

TEST(TwlReader, ReadsTheLargestCount) {
  // The count is a single byte, so 255 is its limit. The last record alone has another name, which
  // shows that the final read reached it and did not stop or repeat earlier.
  std::vector<Record> records(255, Record{"W", 170000, 1130000, 1, "d"});
  records.back().name = "last";
  ReaderOver over(file_bytes(records));
  ASSERT_EQ(read_twl_header(over.reader), 255);
  TwlWaypoint waypoint;
  for (int n = 1; n <= 255; ++n) {
    ASSERT_TRUE(read_twl_waypoint(over.reader, waypoint)) << "record " << n;
  }
  EXPECT_EQ(twl_text(waypoint.name), "last");
  EXPECT_EQ(over.reader.problem, "");
}

} // namespace
} // namespace kobu
