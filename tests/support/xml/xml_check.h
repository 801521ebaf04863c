#pragma once

// Whether a document is well-formed XML, as libxml2, the parser most XML readers build on, finds it: no network, no
// DTD loaded, every error and warning counted.

#include <string>
#include <string_view>
#include <vector>

namespace kobu::testing {

// True when libxml2 parses the document without an error or a warning; otherwise false, with what it said in `why`.
bool is_well_formed_xml(std::string_view document, std::string* why = nullptr);

// The text content of every element of that local name, in document order, as libxml2 reads it (entities
// replaced). Empty when the document is not well-formed.
std::vector<std::string> element_texts(std::string_view document, const char* name);

} // namespace kobu::testing
