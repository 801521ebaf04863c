/*
 * Judges a document by parsing it from memory with libxml2 while a handler appends each report to
 * a string, and takes element texts from a second parse of the same bytes. The second parse runs
 * only once the first has passed, so there is a tree to walk. The texts are copied out before that
 * tree is freed.
 */
#include "xml_check.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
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

void gather_texts(xmlNodePtr node, const char* name, std::vector<std::string>& texts) {
  // The search goes on inside a match, so an element a holding x and an inner a holding y gives
  // xy, then y.
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0) {
      xmlChar* content = xmlNodeGetContent(node);
      texts.emplace_back(content != nullptr ? reinterpret_cast<const char*>(content) : "");
      xmlFree(content);
    }
    gather_texts(node->children, name, texts);
  }
}

} // namespace

std::vector<std::string> element_texts(std::string_view document, const char* name) {
  std::vector<std::string> texts;
  if (!is_well_formed_xml(document)) {
    return texts;
  }
  xmlDocPtr parsed =
      xmlReadMemory(document.data(), static_cast<int>(document.size()), "document.xml", nullptr, XML_PARSE_NONET);
  gather_texts(xmlDocGetRootElement(parsed), name, texts);
  xmlFreeDoc(parsed);
  return texts;
}

bool is_well_formed_xml(std::string_view document, std::string* why) {
  if (document.size() > static_cast<std::size_t>(INT_MAX)) {
    return false;
  }
  std::string said;
  xmlSetStructuredErrorFunc(&said, collect);
  xmlDocPtr parsed =
      xmlReadMemory(document.data(), static_cast<int>(document.size()), "document.xml", nullptr, XML_PARSE_NONET);
  // The handler holds the address of a local string, so it must be taken off before this function
  // returns.
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  // An undeclared namespace prefix still yields a tree; only the report makes it fail.
  const bool well_formed = parsed != nullptr && said.empty();
  xmlFreeDoc(parsed);
  if (why != nullptr) {
    *why = said;
  }
  return well_formed;
}

} // namespace kobu::testing
