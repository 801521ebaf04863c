/*
 * Compares the KML writer's documents with texts assembled from the pieces below: a header, a
 * block written once before the first placemark, a placemark per waypoint, and a trailer that
 * draws the path. The pieces use bare line feeds and go through crlf when they are joined, while
 * fragments searched for directly spell out "\r\n" themselves. Tests of structure compare whole
 * documents or their ends, and tests of texts look for single elements. With KOBU_XML_CHECK
 * defined, a description is also read back through libxml2.
 */
#include "writers/writers.h"

#include "writer_support.h"

#include <gtest/gtest.h>

#ifdef KOBU_XML_CHECK
#include "xml_check.h"
#endif

#include <vector>

namespace kobu {
namespace {

using testing::crlf;
using testing::printed_waypoint;
using testing::written_text;

// The whole document of the given waypoints.
std::string document_of(const std::string& base_name, const std::vector<PrintedWaypoint>& waypoints) {
  return testing::written_file<KmlWriter>(base_name, waypoints);
}

// The base name is fixed here as "trip", so a test that compares against this header must pass
// that name to document_of.
const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<kml xmlns=\"http://earth.google.com/kml/2.0\">\n"
                           "<!--  Comment: see http://earth.google.com/kml/kml_doc.html for file definition...  -->\n"
                           "<Document>\n"
                           "<name>KML generated From trip.TWL (utility by Tavrin, Ver: 0.93)</name>\n"
                           "<visibility>1</visibility>\n";

// Takes the path as ready text, each item ending in a blank. No line end follows the last item, so
// the closing coordinates tag stands on the same line, after a tab.
std::string trailer(const std::string& path) {
  return "<Placemark>  \t<name>Path</name>\n"
         "\t<Style>  \n"
         "\t\t<IconStyle> <scale>1.1</scale>\n"
         "\t\t\t<Icon> <href> http://maps.google.com/mapfiles/kml/pushpin/ylw-pushpin.png</href>  </Icon>\n"
         "\t\t\t<hotSpot x=\"20\" y=\"2\" xunits=\"pixels\" yunits=\"pixels\"/>\n"
         "\t\t</IconStyle>\n"
         "\t\t<LineStyle>  <color>f200ffff</color>   <width>1.5</width>  </LineStyle>\n"
         "\t</Style>\n"
         "\t<LineString>  <tessellate>1</tessellate>\n"
         "\t\t<coordinates>\n" +
         path +
         "\t</coordinates>\n"
         "\t</LineString>\n"
         "</Placemark>\n"
         "</Document>\n"
         "</kml>\n";
}

// Takes longitude before latitude, the order of KML coordinates and the reverse of
// printed_waypoint's arguments. The Folder it opens is left open, so the expected text has to
// close it after the last placemark.
std::string one_time_block(const std::string& longitude, const std::string& latitude) {
  return "<LookAt><longitude>" + longitude + "</longitude><latitude>" + latitude +
         "</latitude><range>10000</range> </LookAt>\n"
         "<Style id=\"waypoint\">\n"
         "    <icon><href>root://icons/palette-3.png?x=192&amp;y=96&amp;w=32&amp;h=32</href></icon>\n"
         "</Style>\n"
         "<Folder>\n"
         "      <name>Waypoints</name>\n";
}

// The point is inserted as it stands, which lets a test put an altitudeMode element in front of
// the coordinates. The name and description must already be in their escaped form.
std::string placemark(const std::string& name, const std::string& description, const std::string& point) {
  return "<Placemark>\n"
         "       <name>" +
         name + "</name><description>" + description +
         "</description><styleUrl>#waypoint</styleUrl>\n"
         "       <Point>" +
         point +
         "</Point>\n"
         "        "
         "<end><TimeInstant><timePosition><time>1992-01-01T22:00:00Z</time></timePosition></TimeInstant></end>\n"
         "</Placemark>\n";
}

TEST(KmlWriter, WritesHeaderAndDocumentEndAloneForAnEmptyList) {
  // No folder and no path: a line string without coordinates is malformed.
  EXPECT_EQ(document_of("trip", {}), crlf(header + "</Document>\n</kml>\n"));
}

// A line needs two positions: one waypoint gets its camera and placemark, and no path.
TEST(KmlWriter, PutsCameraAndPlacemarkOfASingleWaypointOnItsPositionWithoutAPath) {
  EXPECT_EQ(document_of("trip", {printed_waypoint(1, "A1", "Spring", 31.778, 35.235)}),
            crlf(header + one_time_block("35.235000", "31.778000") +
                 placemark("A1", "Spring", "<coordinates>35.235000,31.778000</coordinates>") +
                 "</Folder>\n</Document>\n</kml>\n"));
}

TEST(KmlWriter, DrawsThePathFromTwoWaypointsOn) {
  const std::string document =
      document_of("trip", {printed_waypoint(1, "A1", "", 31.778, 35.235), printed_waypoint(2, "B2", "", 31.5, 35.1)});
  // Comparing from the end of the folder to the end of the document also shows that nothing
  // follows the trailer. Each path item here ends in ",0", the form for a waypoint without an
  // altitude.
  EXPECT_EQ(document.substr(document.find("</Folder>")),
            crlf("</Folder>\n" + trailer("35.235000,31.778000,0 35.100000,31.500000,0 ")));
}

// Items of 22 and 31 characters: no altitude, and 850 m.
TEST(KmlWriter, GivesEachWaypointTheFormOfItsOwnAltitude) {
  // 34.0078125 lies exactly halfway between two six-digit figures and is expected as 34.007813, so
  // the rounding of ties matters here. The three altitudes cover none, a positive and a negative
  // one.
  const std::string document = document_of("trip", {printed_waypoint(1, "A", "", 31.778, 35.235),
                                                    printed_waypoint(2, "B", "", 31.5, 34.0078125, 850),
                                                    printed_waypoint(3, "C", "", 30.1, 35.1, -12)});
  const std::string altitude_mode = "<altitudeMode>clampedToGround </altitudeMode> ";
  // The camera stands once, on the first waypoint. A waypoint without an altitude has two
  // coordinates in its placemark but a third, 0, in the path; one with an altitude has the same
  // three in both, and altitudeMode in its placemark alone.
  EXPECT_EQ(document,
            crlf(header + one_time_block("35.235000", "31.778000") +
                 placemark("A", "", "<coordinates>35.235000,31.778000</coordinates>") +
                 placemark("B", "", altitude_mode + "<coordinates>34.007813,31.500000,850.000000</coordinates>") +
                 placemark("C", "", altitude_mode + "<coordinates>35.100000,30.100000,-12.000000</coordinates>") +
                 "</Folder>\n" +
                 trailer("35.235000,31.778000,0 34.007813,31.500000,850.000000 35.100000,30.100000,-12.000000 ")));
}

TEST(KmlWriter, HoldsAPathOfTheLargestFileWhateverItsItems) {
  // 49 characters with the closing blank, against 22 or 31 for the items above; 255 of them make a
  // path of 12,495 characters.
  const std::string item = "-123456.000000,-123456.000000,-2147483648.000000 ";
  // The lowest 32-bit altitude is written as a subtraction because 2147483648 by itself does not
  // fit an int of 32 bits.
  const std::vector<PrintedWaypoint> waypoints(255, printed_waypoint(1, "", "", -123456, -123456, -2147483647 - 1));
  const std::string document = document_of("trip", waypoints);
  std::string path;
  for (int n = 0; n < 255; ++n) {
    path += item;
  }
  // The lines around the path are part of the search, so an item dropped, cut short or added at
  // either end makes it fail.
  EXPECT_NE(document.find("\t\t<coordinates>\r\n" + path + "\t</coordinates>\r\n"), std::string::npos);
}

// Google Earth shows a description as HTML: a "<" there is the HTML entity, escaped for XML, so that a description
// never opens an element (an image fetched when the balloon opens) and never loses its middle. Names are plain text.
TEST(KmlWriter, WritesADescriptionSoThatItsMarkupIsShownAsText) {
  // A "<" is escaped twice, first to "&lt;" for HTML and then to "&amp;lt;" for XML. The ">" and
  // "&" of these texts get the XML step alone.
  const struct {
    const char* description;
    const char* written;
  } cases[] = {
      {"<img src=http://example.org/x.png>", "&amp;lt;img src=http://example.org/x.png&gt;"},
      {"depth < 5 m, > 2 m", "depth &amp;lt; 5 m, &gt; 2 m"},
      {"R&D", "R&amp;D"},
      {"\xF9<\xF2", "\xD7\xA9&amp;lt;\xD7\xA2"}, // Windows-1255 around it
  };
  for (const auto& c : cases) {
    const std::string document = document_of("trip", {printed_waypoint(1, "<b>", c.description, 31, 35)});
    // The name "<b>" goes along in each case to show the contrast within one document: its "<" is
    // escaped once, that of the description twice.
    EXPECT_NE(document.find(std::string("<name>&lt;b&gt;</name><description>") + c.written + "</description>"),
              std::string::npos)
        << c.description;
  }
#ifdef KOBU_XML_CHECK
  // What an XML reader hands Google Earth: HTML whose "<" is an entity, shown as the character.
  const std::string document = document_of("trip", {printed_waypoint(1, "A", "<img src=x>", 31, 35)});
  // Reading the XML undoes one level of escaping: "&amp;lt;" comes back as "&lt;" and "&gt;" as
  // ">". Comparing the whole list also requires that the document has exactly one description
  // element.
  EXPECT_EQ(testing::element_texts(document, "description"), std::vector<std::string>{"&lt;img src=x>"});
#endif
}

TEST(KmlWriter, EscapesTheTextsItInserts) {
  // The base name reaches the document's title by its own way, so it is checked for escaping apart
  // from the waypoint's texts. The description is Windows-1255 Hebrew and must come out as UTF-8,
  // each letter as two bytes.
  const std::string document = document_of("R&D <1>", {printed_waypoint(1, "Tom & Jerry", "\xF9\xF2\xF8", 31, 35)});
  EXPECT_NE(document.find("<name>KML generated From R&amp;D &lt;1&gt;.TWL (utility"), std::string::npos);
  EXPECT_NE(document.find("<name>Tom &amp; Jerry</name><description>\xD7\xA9\xD7\xA2\xD7\xA8</description>"),
            std::string::npos);
}

} // namespace
} // namespace kobu
