#include "xml_check.h"

#include <cctype>
#include <vector>

namespace kobu::testing {
namespace {

class Checker {
public:
  explicit Checker(std::string_view document) : text_(document) {}

  bool run(std::string* why) {
    const bool ok = valid_characters() && document();
    if (!ok && why != nullptr) {
      *why = fault_ + " at byte " + std::to_string(at_);
    }
    return ok;
  }

private:
  bool fail(const char* fault) {
    fault_ = fault;
    return false;
  }
  bool at_end() const { return at_ >= text_.size(); }
  bool starts_with(std::string_view part) const { return text_.substr(at_, part.size()) == part; }
  static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  void skip_space() {
    while (!at_end() && is_space(text_[at_])) {
      ++at_;
    }
  }
  static bool name_start(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
  }
  static bool name_char(unsigned char c) { return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

  // Every character well-formed UTF-8 and one that XML allows.
  bool valid_characters() {
    for (at_ = 0; at_ < text_.size();) {
      const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text_[at_ + i]); };
      std::size_t length = 0;
      if (b(0) < 0x80) {
        length = 1;
      } else if ((b(0) & 0xE0) == 0xC0) {
        length = 2;
      } else if ((b(0) & 0xF0) == 0xE0) {
        length = 3;
      } else if ((b(0) & 0xF8) == 0xF0) {
        length = 4;
      }
      if (length == 0 || at_ + length > text_.size()) {
        return fail("not UTF-8");
      }
      char32_t c = length == 1 ? b(0) : b(0) & (0x7Fu >> length);
      for (std::size_t i = 1; i < length; ++i) {
        if ((b(i) & 0xC0) != 0x80) {
          return fail("not UTF-8");
        }
        c = c << 6 | (b(i) & 0x3F);
      }
      const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
      if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return fail("not UTF-8");
      }
      const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                           (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
      if (!allowed) {
        return fail("a character XML does not allow");
      }
      at_ += length;
    }
    at_ = 0;
    return true;
  }

  bool name() {
    if (at_end() || !name_start(static_cast<unsigned char>(text_[at_]))) {
      return fail("a name expected");
    }
    while (!at_end() && name_char(static_cast<unsigned char>(text_[at_]))) {
      ++at_;
    }
    return true;
  }

  bool reference() { // at "&"
    static const char* const named[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
    for (const char* entity : named) {
      if (starts_with(entity)) {
        at_ += std::char_traits<char>::length(entity);
        return true;
      }
    }
    if (starts_with("&#")) {
      at_ += 2;
      const bool hex = !at_end() && text_[at_] == 'x';
      at_ += hex ? 1 : 0;
      const std::size_t digits_start = at_;
      while (!at_end() && (std::isxdigit(static_cast<unsigned char>(text_[at_])) != 0) &&
             (hex || std::isdigit(static_cast<unsigned char>(text_[at_])) != 0)) {
        ++at_;
      }
      if (at_ > digits_start && !at_end() && text_[at_] == ';') {
        ++at_;
        return true;
      }
    }
    return fail("an ampersand that starts no reference");
  }

  bool comment() { // at "<!--"
    const std::size_t end = text_.find("--", at_ + 4);
    if (end == std::string_view::npos || text_.compare(end, 3, "-->") != 0) {
      return fail("a comment not closed, or with -- inside");
    }
    at_ = end + 3;
    return true;
  }

  bool processing_instruction() { // at "<?"
    const std::size_t end = text_.find("?>", at_ + 2);
    if (end == std::string_view::npos) {
      return fail("a processing instruction not closed");
    }
    at_ = end + 2;
    return true;
  }

  bool start_tag(std::vector<std::string_view>& open, bool& empty_element) { // at "<"
    ++at_;
    const std::size_t name_start_at = at_;
    if (!name()) {
      return false;
    }
    const std::string_view tag = text_.substr(name_start_at, at_ - name_start_at);
    std::vector<std::string_view> attributes;
    for (;;) {
      const std::size_t before_space = at_;
      skip_space();
      if (starts_with("/>") || starts_with(">")) {
        empty_element = starts_with("/>");
        at_ += empty_element ? 2 : 1;
        if (!empty_element) {
          open.push_back(tag);
        }
        return true;
      }
      if (at_ == before_space) {
        return fail("blank expected before an attribute");
      }
      const std::size_t attribute_start = at_;
      if (!name()) {
        return false;
      }
      const std::string_view attribute = text_.substr(attribute_start, at_ - attribute_start);
      for (const auto seen : attributes) {
        if (seen == attribute) {
          return fail("an attribute given twice");
        }
      }
      attributes.push_back(attribute);
      skip_space();
      if (at_end() || text_[at_] != '=') {
        return fail("= expected");
      }
      ++at_;
      skip_space();
      if (at_end() || (text_[at_] != '"' && text_[at_] != '\'')) {
        return fail("a quoted attribute value expected");
      }
      const char quote = text_[at_++];
      while (!at_end() && text_[at_] != quote) {
        if (text_[at_] == '<') {
          return fail("< in an attribute value");
        }
        if (text_[at_] != '&') {
          ++at_;
        } else if (!reference()) {
          return false;
        }
      }
      if (at_end()) {
        return fail("an attribute value not closed");
      }
      ++at_;
    }
  }

  bool end_tag(std::vector<std::string_view>& open) { // at "</"
    at_ += 2;
    const std::size_t name_start_at = at_;
    if (!name()) {
      return false;
    }
    const std::string_view tag = text_.substr(name_start_at, at_ - name_start_at);
    skip_space();
    if (at_end() || text_[at_] != '>') {
      return fail("> expected");
    }
    ++at_;
    if (open.empty() || open.back() != tag) {
      return fail("an end tag that matches no open element");
    }
    open.pop_back();
    return true;
  }

  bool misc() { // comments, processing instructions and blanks, before and after the root element
    for (;;) {
      skip_space();
      if (starts_with("<!--")) {
        if (!comment()) {
          return false;
        }
      } else if (starts_with("<?")) {
        if (!processing_instruction()) {
          return false;
        }
      } else {
        return true;
      }
    }
  }

  bool document() {
    if (starts_with("<?xml") && !processing_instruction()) {
      return false;
    }
    if (!misc()) {
      return false;
    }
    if (at_end() || text_[at_] != '<') {
      return fail("no root element");
    }
    std::vector<std::string_view> open;
    bool empty_element = false;
    if (!start_tag(open, empty_element)) {
      return false;
    }
    while (!open.empty()) {
      if (at_end()) {
        return fail("elements left open");
      }
      if (starts_with("</")) {
        if (!end_tag(open)) {
          return false;
        }
      } else if (starts_with("<!--")) {
        if (!comment()) {
          return false;
        }
      } else if (starts_with("<?")) {
        if (!processing_instruction()) {
          return false;
        }
      } else if (starts_with("<![CDATA[")) {
        const std::size_t end = text_.find("]]>", at_);
        if (end == std::string_view::npos) {
          return fail("a CDATA section not closed");
        }
        at_ = end + 3;
      } else if (starts_with("<")) {
        if (!start_tag(open, empty_element)) {
          return false;
        }
      } else if (starts_with("&")) {
        if (!reference()) {
          return false;
        }
      } else if (starts_with("]]>")) {
        return fail("]]> in text");
      } else {
        ++at_;
      }
    }
    if (!misc()) {
      return false;
    }
    return at_end() || fail("content after the root element");
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string fault_;
};

} // namespace

bool is_well_formed_xml(std::string_view document, std::string* why) { return Checker(document).run(why); }

} // namespace kobu::testing
