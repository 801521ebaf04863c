// A text in a JSON document: the page's summary of a run, which its script reads with JSON.parse.

#include "writers/fields.h"

#include <cstdio>

namespace kobu {

void append_json_string(std::string& json, std::string_view text) {
  json.push_back('"');
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json.push_back('\\');
      json.push_back(c);
    } else if (byte < 0x20) { // no control character may stand in a JSON string as it is
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      json.append(escape);
    } else {
      json.push_back(c); // the texts are UTF-8 already
    }
  }
  json.push_back('"');
}

} // namespace kobu
