#pragma once

// Fields shared by the writers: numbers, and texts from the TWL file in the form each file format needs.

#include "writers/writers.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kobu {

void write_decimal(TextSink& out, std::int32_t value);

// A name or description in an OziExplorer line. A comma would start a new field, so it is written as the byte 0xD1,
// the format's own stand-in for a comma in a text; carriage return and line feed would end the line, so they become
// blanks. Every other byte goes out as it is.
void write_ozi_text(TextSink& out, std::string_view text);

// The three fields both OziExplorer files give a waypoint in the same form: name, latitude and longitude (decimal
// degrees), separated by a comma and a blank.
void write_ozi_name_and_position(TextSink& out, const PrintedWaypoint& waypoint);

// A text in an XML document (KML, GPX), which declares UTF-8. A text that is valid UTF-8 is kept; any other is read
// as Windows-1255, the Hebrew code page in which such files come, bytes it leaves undefined becoming U+FFFD. Then
// "&", "<" and ">" are escaped, and control characters other than tab, line feed and carriage return are left out,
// as are U+FFFE and U+FFFF: most of them no XML document may hold, and none of them belongs in a name. A carriage
// return and line feed, or a carriage return alone, is one line end; every line end is written as carriage return
// and line feed.
void write_xml_text(TextSink& out, std::string_view text);

// A KML description, which Google Earth shows as HTML: as write_xml_text, but "<" is written as "&amp;lt;", so that
// the text is shown as it stands and never opens an element.
void write_kml_description(TextSink& out, std::string_view text);

// A text as write_xml_text writes it, without the markup escapes: for the CSV table.
void write_utf8_text(TextSink& out, std::string_view text);

// A text as a JSON string, quotes included, appended to `json`: the UTF-8 kept as it is, a quotation mark and a
// backslash escaped, and every control character (U+0000 to U+001F) as its \u escape.
void append_json_string(std::string& json, std::string_view text);

// True when write_xml_text writes nothing at all for the text: it is empty, or every character is left out.
bool is_empty_as_xml_text(std::string_view text);

} // namespace kobu
