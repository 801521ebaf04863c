#pragma once

// A strict check that a document is well-formed XML 1.0 in UTF-8, small enough to run on every output of a test or
// a fuzzing run: characters, markup, entity references, element nesting and a single root. It reads no DTD.

#include <string>
#include <string_view>

namespace kobu::testing {

// True when the document is well-formed; otherwise false, with the first fault and its byte offset in `why`.
bool is_well_formed_xml(std::string_view document, std::string* why = nullptr);

} // namespace kobu::testing
