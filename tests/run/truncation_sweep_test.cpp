// A file of several records cut at every byte offset, converted by the built tool. Each cut gives exactly one
// reading message on each stream and exit status -1 (the whole file: none and 0), the outputs hold exactly the
// waypoints read in full, each with its own texts, and every output is complete.

#include "test_support.h"
#include "twl_builder.h"
#ifdef KOBU_XML_CHECK
#include "xml_check.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace kobu {
namespace {

using testing::count_of;
using testing::lines_of;
using twl_builder::Record;

const std::vector<Record> records = {{"Jaffa Gate", 171656, 1131553, 772, "Clock tower"},
                                     {"", 171731, 1131498, 0, "No name"},
                                     {"Lions' Gate", 172574, 1131986, -3, ""},
                                     {"Dung Gate", 172252, 1131265, 715, "Shuttle stop"}};

// The records' reads in order, as the layout gives them: single length bytes and blocks of fixed or given length.
struct Read {
  std::size_t offset;
  std::size_t size; // 1 for a length byte
  bool length_byte; // a missing one counts as 0, and the text whose length it gives then asks for nothing
};

std::vector<Read> reads_of(const std::vector<Record>& file) {
  std::vector<Read> reads;
  std::size_t at = 21;
  for (const Record& r : file) {
    const Read record[] = {{at, 1, true},
                           {at + 1, r.name.size(), false},
                           {at + 1 + r.name.size(), 8, false},
                           {at + 9 + r.name.size(), 8, false},
                           {at + 17 + r.name.size(), 6, false},
                           {at + 23 + r.name.size(), 1, true},
                           {at + 24 + r.name.size(), r.description.size(), false},
                           {at + 24 + r.name.size() + r.description.size(), 50, false}};
    reads.insert(reads.end(), std::begin(record), std::end(record));
    at += 74 + r.name.size() + r.description.size();
  }
  return reads;
}

// The one message a cut gives: the first read that cannot be served in full. Without its count byte the file
// holds no records, and the header's 20 bytes are the read that comes up short.
std::string message_for(const std::vector<Read>& reads, std::size_t cut) {
  if (cut < 21) {
    return "unexpected EOF found. " + std::to_string(cut == 0 ? 0 : cut - 1) + " bytes read, 20 bytes requested";
  }
  bool length_missing = false;
  for (const Read& read : reads) {
    if (read.length_byte) {
      length_missing = cut <= read.offset;
      continue;
    }
    const std::size_t wanted = length_missing ? 0 : read.size;
    length_missing = false;
    const std::size_t offset = std::min(read.offset, cut);
    if (offset + wanted > cut) {
      return "unexpected EOF found. " + std::to_string(cut - offset) + " bytes read, " + std::to_string(wanted) +
             " bytes requested";
    }
  }
  return "";
}

// The cuts where what a run gives can change: the ends of the file and of its header, and the first, second, last
// and one-past-last byte of every read. Every cut between two of them gives what its neighbours give, so the whole
// sweep (KOBU_FULL_SWEEPS) is for CI's longer job.
std::vector<std::size_t> cuts_of(const std::vector<Read>& reads, std::size_t size) {
  std::vector<std::size_t> cuts;
  if (testing::full_sweeps()) {
    for (std::size_t cut = 0; cut <= size; ++cut) {
      cuts.push_back(cut);
    }
    return cuts;
  }
  cuts = {0, 1, 2, 19, 20, 21, size};
  for (const Read& read : reads) {
    for (const std::size_t cut : {read.offset, read.offset + 1, read.offset + read.size - 1, read.offset + read.size}) {
      if (cut <= size) {
        cuts.push_back(cut);
      }
    }
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

TEST(TruncationSweep, KeepsWhatWasReadInFullAtEveryCut) {
  const std::string whole = twl_builder::file_bytes(records);
  const auto reads = reads_of(records);
  const testing::ScratchFolder folder;
  for (const std::size_t cut : cuts_of(reads, whole.size())) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
    testing::write_file(folder / "walk.twl", whole.substr(0, cut));
    const auto run = testing::run_kobu(folder.path(), {"walk.twl"});

    const std::string message = message_for(reads, cut);
    const std::string report = message.empty() ? "" : testing::crlf("** Kobu Error - " + message + " \n");
    EXPECT_EQ(run.status, cut == whole.size() ? 0 : 255);
    EXPECT_EQ(run.out, report);
    EXPECT_EQ(run.err, report);

    // A record is written when its description was read: in full, or as empty when the file ends right before its
    // length byte.
    std::vector<std::pair<std::string, std::string>> written;
    std::size_t start = 21;
    for (const Record& r : records) {
      const std::size_t length_byte = start + 23 + r.name.size();
      const std::size_t end_of_description = length_byte + 1 + r.description.size();
      if (cut >= 21 && (cut == length_byte || cut >= end_of_description)) {
        written.emplace_back(r.name, cut == length_byte ? "" : r.description);
      }
      start = end_of_description + 50;
      if (cut < start) {
        break;
      }
    }

    const auto wpt = lines_of(testing::read_file(folder / "walk.wpt"));
    const auto rte = lines_of(testing::read_file(folder / "walk.rte"));
    const std::string kml = testing::read_file(folder / "walk.kml");
    ASSERT_EQ(wpt.size(), 4 + written.size());
    ASSERT_EQ(rte.size(), 6 + written.size());
    EXPECT_EQ(wpt[3], "Reserved 3 - Generated from walk.TWL, (utility by Tavrin, Ver. 0.93)\r");
    for (std::size_t i = 0; i < written.size(); ++i) {
      const auto& [name, description] = written[i];
      const std::string n = std::to_string(i + 1);
      EXPECT_EQ(wpt[4 + i].rfind(n + ", " + name + ", ", 0), 0u) << wpt[4 + i];
      EXPECT_NE(wpt[4 + i].find(", 65535," + description + ", 0, 0, 0, "), std::string::npos) << wpt[4 + i];
      EXPECT_EQ(rte[6 + i].rfind("W, 1, " + n + ", " + n + "," + name + ", ", 0), 0u) << rte[6 + i];
    }
#ifdef KOBU_XML_CHECK
    std::string why;
    EXPECT_TRUE(testing::is_well_formed_xml(kml, &why)) << why;
#endif
    // and the path's, where there are two waypoints or more
    EXPECT_EQ(count_of(kml, "<Placemark>"), written.size() + (written.size() >= 2 ? 1 : 0));
  }
}

} // namespace
} // namespace kobu
