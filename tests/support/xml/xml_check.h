#pragma once

// Whether a document is well-formed XML, as libxml2, the parser most XML readers build on, finds it: no network, no
// DTD loaded, every error and warning counted.

#include <string>
#include <string_view>

namespace kobu::testing {

// True when libxml2 parses the document without an error or a warning; otherwise false, with what it said in `why`.
bool is_well_formed_xml(std::string_view document, std::string* why = nullptr);

} // namespace kobu::testing
