#include "xml_check.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>

namespace kobu::testing {
namespace {

// Collects what the parser reports, errors and warnings alike.
void collect(void* said, xmlErrorPtr error) {
  auto& text = *static_cast<std::string*>(said);
  text += std::string(error->level == XML_ERR_WARNING ? "warning" : "error") + " at line " +
          std::to_string(error->line) + ": " + (error->message != nullptr ? error->message : "?\n");
}

} // namespace

bool is_well_formed_xml(std::string_view document, std::string* why) {
  if (document.size() > static_cast<std::size_t>(INT_MAX)) {
    return false;
  }
  std::string said;
  xmlSetStructuredErrorFunc(&said, collect);
  xmlDocPtr parsed =
      xmlReadMemory(document.data(), static_cast<int>(document.size()), "document.xml", nullptr, XML_PARSE_NONET);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  const bool well_formed = parsed != nullptr && said.empty();
  xmlFreeDoc(parsed);
  if (why != nullptr) {
    *why = said;
  }
  return well_formed;
}

} // namespace kobu::testing
