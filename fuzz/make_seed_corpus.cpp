// make_seed_corpus <folder>: writes the fuzzer's seed inputs, each a switch byte and a TWL file: valid files,
// files cut short, by their end or by a read that fails, long texts, texts a spreadsheet would take for formulas and
// texts of odd bytes.

#include "twl_builder.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using kobu::twl_builder::file_bytes;
using kobu::twl_builder::header_bytes;
using kobu::twl_builder::Record;

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  const std::string all_on = "\x7F";     // every output, altitudes and the Survey of Israel's route
  const std::string read_fails = "\xFF"; // the same, the read failing after the bytes given
  // The largest file there is: 255 records with names and descriptions of 255 bytes.
  std::vector<Record> largest;
  for (std::uint32_t i = 0; i < 255; ++i) {
    largest.push_back({std::string(255, static_cast<char>('a' + i % 26)), 150000 + i * 97, 1100000 + i * 131,
                       static_cast<std::int32_t>(i), std::string(255, i % 2 == 0 ? ',' : '\xF9')});
  }
  const std::string walk = file_bytes({{"Jaffa Gate", 171656, 1131553, 772, "Clock tower"},
                                       {"Tower of David, Citadel", 171731, 1131498, 0, "Museum & ramparts <walk>"},
                                       {"\xE1\xF8\xE9\xEB\xFA", 172574, 1131986, -3, "\xD7\xA9\xD7\xA2\xD7\xA8"}});
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {"walk", all_on + walk},
      {"walk-no-altitude", "\x07" + walk},
      {"walk-built-in-shift", "\x1F" + walk},
      {"largest", all_on + file_bytes(largest)},
      {"empty-list", all_on + header_bytes(0)},
      {"empty-file", all_on},
      {"cut-in-header", all_on + walk.substr(0, 9)},
      {"cut-in-name", all_on + walk.substr(0, 25)},
      {"cut-in-trailer", all_on + walk.substr(0, walk.size() - 20)},
      {"read-fails-in-name", read_fails + walk.substr(0, 25)},
      {"read-fails-after-the-end", read_fails + walk},
      {"count-beyond-records", all_on + std::string(1, '\xFF') + walk.substr(1)},
      {"long-texts", all_on + file_bytes({{std::string(255, 'n'), 1, 2, 3, std::string(255, ',')}})},
      {"formula-texts", all_on + file_bytes({{"=1+1", 170000, 1100000, 5, "-2 @x\x7F"},
                                             {"a, \"b\" " + std::string(40, 'c'), 170100, 1100100, 0, "+\t\x7F"}})},
      {"odd-bytes", all_on + file_bytes({{std::string("a\0b\r\n\x01\x7F\xC0\xAF", 10), 0xFFFFFFFF, 0xFFFFFFFF,
                                          -2147483647 - 1, "\xED\xA0\x80\xEF\xBF\xBE]]>&amp;"}})},
      {"far-outside", all_on + file_bytes({{"far", 0, 0, 2147483647, ""}, {"farther", 4000000000u, 12, 1, ""}})},
  };
  for (const auto& [name, bytes] : seeds) {
    std::ofstream(std::string(argv[1]) + "/" + name, std::ios::binary) << bytes;
  }
  return 0;
}
