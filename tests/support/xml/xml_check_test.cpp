#include "xml_check.h"

#include <gtest/gtest.h>

namespace kobu::testing {
namespace {

TEST(XmlCheck, TakesWellFormedDocuments) {
  const char* const documents[] = {
      "<a/>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c -->\n<a x=\"1\" y='&amp;'>t &lt; &#65;&#x42;<b/></a>\n",
      "<a>\xD7\xA9 \t\r\n<![CDATA[ <&> ]]></a>"};
  for (const char* document : documents) {
    std::string why;
    EXPECT_TRUE(is_well_formed_xml(document, &why)) << document << ": " << why;
  }
}

// Among them documents that a checker of the tool's own once took: a character reference to 0 or to a surrogate,
// an XML declaration inside an element, a non-breaking space starting a name.
TEST(XmlCheck, FindsTheFaultsThatXmlReadersReject) {
  const char* const documents[] = {"",
                                   "<a>&#0;</a>",
                                   "<a>&#xD800;</a>",
                                   "<a><?xml version=\"1.0\"?></a>",
                                   "<\xC2\xA0\x61/>", // \x61 is the letter a
                                   "text",
                                   "<a>",
                                   "<a></b>",
                                   "<a><b></a></b>",
                                   "<a>&</a>",
                                   "<a>&nbsp;</a>",
                                   "<a>x < y</a>",
                                   "<a x=1/>",
                                   "<a x=\"1\" x=\"2\"/>",
                                   "<a x=\"<\"/>",
                                   "<a/><b/>",
                                   "<a>\xE9</a>",
                                   "<a>\x01</a>",
                                   "<a>\xC0\xAF</a>",
                                   "<a><!-- a -- b --></a>",
                                   "<a>]]></a>"};
  for (const char* document : documents) {
    EXPECT_FALSE(is_well_formed_xml(document)) << document;
  }
}

} // namespace
} // namespace kobu::testing
