// The TWL driver inside GDAL, linked in rather than loaded as a plugin, so that it runs under the sanitizers too:
// what it shows of a file against what the tool writes of the same bytes, for good files and every kind of bad one.

#include "run/outputs.h"
#include "twl_driver.h"

#include "test_support.h"
#include "twl_builder.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace kobu {
namespace {

using namespace std::string_literals;

using twl_builder::file_bytes;
using twl_builder::header_bytes;
using twl_builder::Record;

// What the tool writes of some bytes: its reports, without the frame the console gives them, and each waypoint as
// the .wpt prints it (number, latitude, longitude, altitude in feet).
struct ToolView {
  std::vector<std::string> reports;
  std::vector<std::string> waypoints;
};

ToolView tool_view(const std::string& bytes, const ConversionOptions& switches) {
  ConversionOptions options = switches;
  options.outputs = outputs_of("W");
  RunOutputs run;
  gather_outputs("t.twl", options, run);
  ToolView view;
  convert_twl("t", TwlInput{bytes, false}, run.outputs, options,
              {[&](Problem, std::string_view message) {
                 if (message.back() == '\n') {
                   message.remove_suffix(1);
                 }
                 view.reports.emplace_back(message);
               },
               nullptr});
  const std::vector<std::string> lines = testing::lines_of(run.bytes[output_index('W')]);
  for (std::size_t i = 4; i < lines.size(); ++i) {
    // 1: number, 3: latitude, 4: longitude, 15: altitude; the name may hold no comma, so the fields are these.
    std::vector<std::string> fields;
    std::stringstream line(lines[i].substr(0, lines[i].size() - 1)); // without its CR
    for (std::string field; std::getline(line, field, ',');) {
      fields.push_back(field);
    }
    view.waypoints.push_back(fields[0] + "," + fields[2] + "," + fields[3] + "," + fields[14]);
  }
  return view;
}

// What GDAL shows of the same bytes, in the same form: its warnings, the problems layer's reports (none where the
// layer is missing) and the waypoints layer's features.
struct DriverView {
  bool opened = false;
  std::vector<std::string> warnings;
  std::vector<std::string> problems;
  std::vector<std::string> waypoints;
  GIntBig route_points = 0;
};

void collect_warning(CPLErr level, CPLErrorNum /*number*/, const char* message) {
  if (level == CE_Warning) {
    static_cast<std::vector<std::string>*>(CPLGetErrorHandlerUserData())->emplace_back(message);
  }
}

// GDAL's messages of a kind while `work` runs, in order.
template <class Work> std::vector<std::string> messages_of(CPLErr kind, Work work) {
  struct Heard {
    CPLErr kind;
    std::vector<std::string> messages;
  } heard{kind, {}};
  CPLPushErrorHandlerEx(
      [](CPLErr level, CPLErrorNum, const char* message) {
        auto* into = static_cast<Heard*>(CPLGetErrorHandlerUserData());
        if (level == into->kind) {
          into->messages.emplace_back(message);
        }
      },
      &heard);
  work();
  CPLPopErrorHandler();
  return heard.messages;
}

// A file of GDAL's memory file system over bytes it keeps.
struct MemoryFile {
  std::string path;
  std::string bytes;
  MemoryFile(const std::string& name, std::string contents) : path("/vsimem/" + name), bytes(std::move(contents)) {
    VSIFCloseL(VSIFileFromMemBuffer(path.c_str(), reinterpret_cast<GByte*>(bytes.data()), bytes.size(), FALSE));
  }
  ~MemoryFile() { VSIUnlink(path.c_str()); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
};

GDALDataset* open_twl(const std::string& path, std::vector<std::string> options = {},
                      unsigned flags = GDAL_OF_VECTOR | GDAL_OF_READONLY) {
  register_twl_driver();
  std::vector<const char*> option_list;
  for (const std::string& option : options) {
    option_list.push_back(option.c_str());
  }
  option_list.push_back(nullptr);
  const char* const drivers[] = {"TWL", nullptr};
  return GDALDataset::Open(path.c_str(), flags, drivers, option_list.data());
}

DriverView driver_view(const std::string& bytes, std::vector<std::string> options = {}) {
  const MemoryFile file("t.twl", bytes);
  DriverView view;
  CPLPushErrorHandlerEx(collect_warning, &view.warnings);
  std::unique_ptr<GDALDataset> dataset(open_twl(file.path, std::move(options)));
  CPLPopErrorHandler();
  if (dataset == nullptr) {
    return view;
  }
  view.opened = true;
  OGRLayer* layer = dataset->GetLayerByName("waypoints");
  for (auto& feature : *layer) {
    const auto* point = feature->GetGeometryRef()->toPoint();
    const int altitude = feature->GetFieldAsInteger("ele");
    const std::string feet =
        feature->IsFieldNull(feature->GetFieldIndex("ele")) ? "-777" : std::to_string(altitude_feet_of(altitude));
    view.waypoints.push_back(std::to_string(feature->GetFID()) + "," + CPLSPrintf(" %.6f", point->getY()) + "," +
                             CPLSPrintf(" %.6f", point->getX()) + ", " + feet);
  }
  OGRLayer* route = dataset->GetLayerByName("route");
  for (auto& feature : *route) {
    view.route_points += feature->GetGeometryRef()->toLineString()->getNumPoints();
  }
  if (OGRLayer* problems = dataset->GetLayerByName("problems")) {
    for (auto& feature : *problems) {
      view.problems.emplace_back(feature->GetFieldAsString("report"));
    }
  }
  return view;
}

// The same reports as warnings, the same waypoints as features, and a route through them where there are two.
void expect_the_tool_s_view(const std::string& bytes, const ConversionOptions& switches = {},
                            std::vector<std::string> options = {}) {
  const ToolView tool = tool_view(bytes, switches);
  const DriverView driver = driver_view(bytes, std::move(options));
  ASSERT_TRUE(driver.opened);
  EXPECT_EQ(driver.warnings, tool.reports);
  EXPECT_EQ(driver.problems, tool.reports);
  EXPECT_EQ(driver.waypoints, tool.waypoints);
  EXPECT_EQ(driver.route_points, tool.waypoints.size() >= 2 ? static_cast<GIntBig>(tool.waypoints.size()) : 0);
}

const std::vector<Record> walk = {{"Jaffa Gate", 171656, 1131553, 772, "Start by the clock tower square"},
                                  {"Tower of David, Citadel", 171731, 1131498, 770, "Museum & ramparts walk"},
                                  {"\xF9\xF2\xF8 \xE9\xF4\xE5", 171845, 1131753, 0, ""},
                                  {"Damascus Gate", 171883, 1132096, 748, "Market stalls, busy on Fridays"}};

TEST(TwlDriver, ShowsEveryWaypointAsTheToolWritesItWithEitherSwitch) {
  const std::string bytes = file_bytes(walk);
  expect_the_tool_s_view(bytes);
  ConversionOptions survey;
  survey.survey_of_israel = true;
  expect_the_tool_s_view(bytes, survey, {"DATUM=SURVEY_OF_ISRAEL"});
  ConversionOptions no_altitudes;
  no_altitudes.with_altitude = false;
  expect_the_tool_s_view(bytes, no_altitudes, {"ALTITUDES=NO"});
}

// The field names of a layer, in order.
std::vector<std::string> field_names(OGRLayer* layer) {
  std::vector<std::string> names;
  for (int i = 0; i < layer->GetLayerDefn()->GetFieldCount(); ++i) {
    names.emplace_back(layer->GetLayerDefn()->GetFieldDefn(i)->GetNameRef());
  }
  return names;
}

OGRFieldType field_type(OGRLayer* layer, const char* name) {
  return layer->GetLayerDefn()->GetFieldDefn(layer->GetLayerDefn()->GetFieldIndex(name))->GetType();
}

TEST(TwlDriver, GivesTheFieldsInUtf8WithNullForNoAltitude) {
  const MemoryFile file("walk.twl", file_bytes(walk));
  std::unique_ptr<GDALDataset> dataset(open_twl(file.path));
  ASSERT_NE(dataset, nullptr);
  EXPECT_EQ(dataset->GetLayerCount(), 2); // a whole file has nothing for a problems layer
  OGRLayer* layer = dataset->GetLayerByName("waypoints");
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->TestCapability(OLCStringsAsUTF8));
  EXPECT_TRUE(layer->TestCapability(OLCFastFeatureCount));
  EXPECT_EQ(layer->GetFeatureCount(), 4);
  // GPX's own fields, which its writers take as they are; the number is the feature's id.
  EXPECT_EQ(field_names(layer), (std::vector<std::string>{"name", "desc", "ele", "cmt", "src"}));
  EXPECT_EQ(field_type(layer, "ele"), OFTReal);
  std::unique_ptr<OGRFeature> second(layer->GetFeature(2));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetFID(), 2);
  EXPECT_STREQ(second->GetFieldAsString("name"), "Tower of David, Citadel");
  EXPECT_STREQ(second->GetFieldAsString("desc"), "Museum & ramparts walk");
  EXPECT_EQ(second->GetFieldAsInteger("ele"), 770);
  // The grid figures as stored, the Israeli TM Grid's in whole metres (PROJ's 221730.1754 and 631498.5198, below)
  // and the record's place.
  EXPECT_STREQ(second->GetFieldAsString("cmt"), "Palestine grid 171731/1131498, Israeli TM 221730/631499, record 2");
  EXPECT_STREQ(second->GetFieldAsString("src"), "walk.twl");

  const MemoryFile typed_file("typed.twl", file_bytes(walk));
  std::unique_ptr<GDALDataset> typed(open_twl(typed_file.path, {"GRID_FIELDS=YES"}));
  ASSERT_NE(typed, nullptr);
  OGRLayer* grid = typed->GetLayerByName("waypoints");
  EXPECT_EQ(field_names(grid), (std::vector<std::string>{"number", "name", "desc", "ele", "easting", "northing",
                                                         "record", "itm_easting", "itm_northing"}));
  std::unique_ptr<OGRFeature> typed_second(grid->GetFeature(2));
  ASSERT_NE(typed_second, nullptr);
  EXPECT_EQ(typed_second->GetFieldAsInteger("number"), 2);
  EXPECT_STREQ(typed_second->GetFieldAsString("name"), "Tower of David, Citadel");
  EXPECT_EQ(typed_second->GetFieldAsInteger64("easting"), 171731);
  EXPECT_EQ(field_type(grid, "easting"), OFTInteger);
  EXPECT_EQ(typed_second->GetFieldAsInteger64("northing"), 1131498);
  EXPECT_EQ(typed_second->GetFieldAsInteger("record"), 2);
  // The Israeli TM Grid, unrounded: PROJ's figures (cct with projinfo's pipeline from EPSG:28192 to EPSG:2039).
  EXPECT_NEAR(typed_second->GetFieldAsDouble("itm_easting"), 221730.1754, 0.001);
  EXPECT_NEAR(typed_second->GetFieldAsDouble("itm_northing"), 631498.5198, 0.001);

  std::unique_ptr<OGRFeature> third(layer->GetFeature(3));
  EXPECT_STREQ(third->GetFieldAsString("name"), "\xD7\xA9\xD7\xA2\xD7\xA8 \xD7\x99\xD7\xA4\xD7\x95");
  EXPECT_TRUE(third->IsFieldNull(third->GetFieldIndex("ele")));
  EXPECT_EQ(layer->GetFeature(5), nullptr);

  layer->SetAttributeFilter("name LIKE '%Gate'");
  EXPECT_EQ(layer->GetFeatureCount(), 2);
  layer->SetAttributeFilter(nullptr);
  std::unique_ptr<OGRFeature> first(layer->GetFeature(1));
  const auto* jaffa = first->GetGeometryRef()->toPoint();
  // The position as the files print it, to the last bit of reading their text back.
  EXPECT_EQ(jaffa->getX(), CPLAtof("35.227605"));
  EXPECT_EQ(jaffa->getY(), CPLAtof("31.776695"));
  layer->SetSpatialFilterRect(jaffa->getX() - 0.0001, jaffa->getY() - 0.0001, jaffa->getX() + 0.0001,
                              jaffa->getY() + 0.0001);
  EXPECT_EQ(layer->GetFeatureCount(), 1);
  layer->SetSpatialFilter(nullptr);

  OGREnvelope extent;
  ASSERT_EQ(layer->GetExtent(&extent), OGRERR_NONE);
  EXPECT_LE(extent.MinX, jaffa->getX());
  EXPECT_GE(extent.MaxY, jaffa->getY());
  const OGRSpatialReference* srs = layer->GetSpatialRef();
  ASSERT_NE(srs, nullptr);
  EXPECT_STREQ(srs->GetAuthorityCode(nullptr), "4326");
}

// A waypoint off the grid is left out and the numbers stay consecutive, so a record's place can differ from its
// waypoint's number; the start, the end and the waypoints between carry the symbols a reader of OGR styles draws.
TEST(TwlDriver, KeepsTheRecordsPlaceApartFromTheNumberAndMarksTheWalksEnds) {
  const Record far{"far", 2147483647, 2147483647, 0, ""};
  const MemoryFile file("gap.twl", file_bytes({walk[0], far, walk[1], walk[3]}));
  std::unique_ptr<GDALDataset> dataset(open_twl(file.path, {"GRID_FIELDS=YES"}));
  ASSERT_NE(dataset, nullptr);
  OGRLayer* layer = dataset->GetLayerByName("waypoints");
  ASSERT_EQ(layer->GetFeatureCount(), 3);
  const struct {
    GIntBig id;
    int record;
    const char* name;
    const char* style;
  } expected[] = {
      {1, 1, "Jaffa Gate", "SYMBOL(id:\"ogr-sym-3\",c:#1D7A3A,s:5mm,o:#FFFFFF)"}, // the start: a green dot
      {2, 3, "Tower of David, Citadel", "SYMBOL(id:\"ogr-sym-3\",c:#F1C40F,s:3.5mm,o:#5D4A00)"}, // a yellow dot
      {3, 4, "Damascus Gate", "SYMBOL(id:\"ogr-sym-5\",c:#1D2A22,s:4.5mm,o:#FFFFFF)"}, // the end: a dark square
  };
  for (const auto& row : expected) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<OGRFeature> feature(layer->GetFeature(row.id));
    ASSERT_NE(feature, nullptr);
    EXPECT_EQ(feature->GetFieldAsInteger("number"), row.id);
    EXPECT_EQ(feature->GetFieldAsInteger("record"), row.record);
    EXPECT_STREQ(feature->GetFieldAsString("name"), row.name);
    EXPECT_STREQ(feature->GetStyleString(), row.style);
  }
  std::unique_ptr<OGRFeature> route(dataset->GetLayerByName("route")->GetNextFeature());
  ASSERT_NE(route, nullptr);
  EXPECT_STREQ(route->GetStyleString(), "PEN(c:#C0392B,w:0.8mm)"); // a red line
}

// A file the page calls no TWL file, refused with words that say so.
void expect_refused(const std::string& bytes) {
  const MemoryFile file("t.twl", bytes);
  std::unique_ptr<GDALDataset> dataset;
  const auto errors = messages_of(CE_Failure, [&] { dataset.reset(open_twl(file.path)); });
  EXPECT_EQ(dataset, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("t.twl is not a TWL file: The file ", 0), 0u) << errors[0];
}

// The tool's kinds of bad file: cut at every offset, empty, random bytes, an image named .twl, a count beyond the
// records, bytes after them, a position off the grid. Each that gives waypoints opens with the tool's reports as
// warnings and the waypoints read in full, and no more; one cut or going on with none is, as the page says, not a
// TWL file.
TEST(TwlDriver, ShowsWhatTheToolWritesOfEveryKindOfBadFile) {
  const std::string whole = file_bytes(walk);
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    if (tool_view(whole.substr(0, cut), {}).waypoints.empty()) {
      expect_refused(whole.substr(0, cut));
    } else {
      expect_the_tool_s_view(whole.substr(0, cut));
    }
  }
  std::mt19937 random(2026);
  std::string noise(3000, '\0');
  for (char& c : noise) {
    c = static_cast<char>(random());
  }
  // A 16 by 16 PNG image: signature, header chunk, one data chunk, end chunk.
  const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0\x1F\xF3\xFF"
                          "a\0\0\0\x0BIDATx\x9C"
                          "c`\0\0\0\x02\0\x01\xE2!\xBC\x33\0\0\0\0IEND\xAE"
                          "B`\x82"s;
  std::string beyond = header_bytes(9);
  for (const Record& record : walk) {
    beyond += twl_builder::record_bytes(record);
  }
  const struct {
    const char* what;
    std::string bytes;
    bool twl;
  } kinds[] = {
      {"empty", "", false},
      {"random bytes", noise, false},
      {"an image", png, false},
      {"a count beyond the records", beyond, true},
      {"bytes after the records", whole + "more", true},
      {"a waypoint off the grid", file_bytes({walk[0], {"far", 2147483647, 2147483647, 0, ""}, walk[1]}), true},
      // Going on after records that are mostly off the grid: bytes of another kind read as records.
      {"more records off the grid than on, and bytes after them",
       file_bytes({walk[0], {"far", 2147483647, 2147483647, 0, ""}, {"far", 2147483647, 2147483647, 0, ""}}) + "more",
       false}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    if (kind.twl) {
      expect_the_tool_s_view(kind.bytes);
    } else {
      expect_refused(kind.bytes);
    }
  }
}

// A cut file said in plain words in the problems layer, and again as a warning when its waypoints or its route are
// first read, for a program that loads only one layer.
TEST(TwlDriver, SaysACutFileInWordsWhereverItIsOpened) {
  const std::string whole = file_bytes(walk);
  const std::size_t third =
      header_bytes(4).size() + twl_builder::record_bytes(walk[0]).size() + twl_builder::record_bytes(walk[1]).size();
  const MemoryFile file("cut.twl", whole.substr(0, third + 20)); // inside the third record's position
  CPLPushErrorHandler(CPLQuietErrorHandler);
  std::unique_ptr<GDALDataset> dataset(open_twl(file.path));
  CPLPopErrorHandler();
  ASSERT_NE(dataset, nullptr);
  std::unique_ptr<OGRFeature> problem(dataset->GetLayerByName("problems")->GetFeature(1));
  ASSERT_NE(problem, nullptr);
  EXPECT_STREQ(problem->GetFieldAsString("meaning"), "The file ends inside waypoint 3: 2 waypoints read");
  for (const char* name : {"waypoints", "route"}) {
    OGRLayer* layer = dataset->GetLayerByName(name);
    const auto warnings = messages_of(CE_Warning, [&] {
      for (auto& feature : *layer) {
        (void)feature;
      }
      for (auto& feature : *layer) { // said once
        (void)feature;
      }
    });
    EXPECT_EQ(warnings, std::vector<std::string>{"cut.twl: The file ends inside waypoint 3: 2 waypoints read (its "
                                                 "problems layer lists every report)"})
        << name;
  }
  // Every layer says it in its metadata, as QGIS shows a layer's abstract and identifier.
  for (auto* layer : dataset->GetLayers()) {
    SCOPED_TRACE(layer->GetName());
    EXPECT_STREQ(layer->GetMetadataItem("DESCRIPTION"), "The file ends inside waypoint 3: 2 waypoints read");
    EXPECT_STREQ(layer->GetMetadataItem("IDENTIFIER"), "cut.twl: cut short");
  }
  // Going on after three records, the second off the grid: the off-grid row means what it says, the file's row the
  // three records counted.
  const Record far{"far", 2147483647, 2147483647, 0, ""};
  const MemoryFile longer("longer.twl", file_bytes({walk[0], far, walk[1]}) + "more");
  CPLPushErrorHandler(CPLQuietErrorHandler);
  std::unique_ptr<GDALDataset> goes_on(open_twl(longer.path));
  CPLPopErrorHandler();
  ASSERT_NE(goes_on, nullptr);
  OGRLayer* problems = goes_on->GetLayerByName("problems");
  ASSERT_EQ(problems->GetFeatureCount(), 2);
  std::unique_ptr<OGRFeature> left_out(problems->GetFeature(1));
  EXPECT_STREQ(left_out->GetFieldAsString("meaning"), left_out->GetFieldAsString("report"));
  EXPECT_STREQ(left_out->GetFieldAsString("meaning"),
               "Waypoint 2 lies off the grid (easting 2147483647, northing 2147483647): left out");
  std::unique_ptr<OGRFeature> after(problems->GetFeature(2));
  EXPECT_STREQ(after->GetFieldAsString("meaning"),
               "The file goes on after its 3 waypoints: what follows them was not read");
  EXPECT_FALSE(problems->TestCapability(OLCFastGetExtent));
  EXPECT_STREQ(goes_on->GetLayerByName("route")->GetMetadataItem("IDENTIFIER"),
               "longer.twl: goes on after its waypoints");
  // Off the grid alone, in a few words; a whole file says nothing.
  const MemoryFile off("off.twl", file_bytes({walk[0], far, walk[1]}));
  CPLPushErrorHandler(CPLQuietErrorHandler);
  std::unique_ptr<GDALDataset> off_grid(open_twl(off.path));
  CPLPopErrorHandler();
  ASSERT_NE(off_grid, nullptr);
  EXPECT_STREQ(off_grid->GetLayerByName("waypoints")->GetMetadataItem("DESCRIPTION"),
               "1 waypoint lies off the grid and was left out");
  EXPECT_STREQ(off_grid->GetLayerByName("waypoints")->GetMetadataItem("IDENTIFIER"),
               "off.twl: 1 waypoint off the grid");
  const MemoryFile good("good.twl", whole);
  std::unique_ptr<GDALDataset> whole_file(open_twl(good.path));
  for (auto* layer : whole_file->GetLayers()) {
    EXPECT_EQ(layer->GetMetadataItem("DESCRIPTION"), nullptr);
    EXPECT_EQ(layer->GetMetadataItem("IDENTIFIER"), nullptr);
  }
}

// What GDAL makes of some bytes under a name, with the TWL driver to try: whether the driver claims them, whether
// they open, and the errors said.
struct Taken {
  bool claimed = false;
  bool opened = false;
  std::vector<std::string> errors;
};
Taken taken_as(const std::string& name, const std::string& bytes) {
  const MemoryFile file(name, bytes);
  register_twl_driver();
  const char* const drivers[] = {"TWL", nullptr};
  Taken taken;
  taken.claimed = GDALIdentifyDriverEx(file.path.c_str(), GDAL_OF_VECTOR, drivers, nullptr) != nullptr;
  std::unique_ptr<GDALDataset> dataset;
  taken.errors = messages_of(CE_Failure, [&] { dataset.reset(open_twl(file.path)); });
  taken.opened = dataset != nullptr;
  return taken;
}

// Text whose bytes happen to fit `count` records: a line opening with a quote, its count 34, the length bytes of
// every name and description a space (32), the rest words; the positions it gives lie far off the grid.
std::string text_fitting_34_records() {
  const std::string words = "A line of a program's text, in plain words, going on and on. ";
  std::string text;
  const std::size_t record = 74 + 32 + 32;
  while (text.size() < 21 + 34 * record) {
    text += words;
  }
  text.resize(21 + 34 * record - 1);
  text += '\n';
  text[0] = '"';
  for (std::size_t at = 21; at < text.size(); at += record) {
    text[at] = ' ';           // the name's length
    text[at + 23 + 32] = ' '; // the description's
  }
  return text;
}

// Gzip bytes of a file, as GDAL writes them through /vsigzip/.
std::string gzipped(const std::string& bytes) {
  VSILFILE* file = VSIFOpenL("/vsigzip//vsimem/packing.gz", "wb");
  VSIFWriteL(bytes.data(), 1, bytes.size(), file);
  VSIFCloseL(file);
  vsi_l_offset size = 0;
  GByte* packed = VSIGetMemFileBuffer("/vsimem/packing.gz", &size, FALSE);
  std::string result(reinterpret_cast<const char*>(packed), static_cast<std::size_t>(size));
  VSIUnlink("/vsimem/packing.gz");
  return result;
}

// A TWL file by its bytes whatever its name, its counted records fitting them and giving waypoints, no more of them
// off the grid than on; by another name, anything else is left to the other drivers without a word. A file named
// .twl is judged by the conversion as the page judges it: random bytes refused, a text that fits taken with its
// problems.
TEST(TwlDriver, KnowsATwlFileByItsBytes) {
  const Record far{"far", 2147483647, 2147483647, 0, ""};
  enum Outcome { opens, refused, left };
  const struct {
    const char* what;
    std::string name;
    std::string bytes;
    Outcome outcome;
  } files[] = {
      {"a walk named .dat", "walk.dat", file_bytes(walk), opens},
      {"a text whose bytes fit 34 records", "copyreg.py", text_fitting_34_records(), left},
      {"the same text named .twl", "copyreg.twl", text_fitting_34_records(), opens},
      {"every record off the grid", "far.dat", file_bytes({far, far}), left},
      {"as many records off the grid as on", "half.dat", file_bytes({walk[0], far}), opens},
      {"more records off the grid than on", "most.dat", file_bytes({walk[0], far, far}), left},
      {"bytes after the records", "longer.dat", file_bytes(walk) + "more", left},
      {"a list of none", "empty.dat", header_bytes(0), left},
      {"a walk gzipped, not opened through /vsigzip/", "walk.twl.gz", gzipped(file_bytes(walk)), left},
      {"random bytes named .twl", "x.twl", std::string(21, '\x5A'), refused},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.what);
    const Taken taken = taken_as(file.name, file.bytes);
    EXPECT_EQ(taken.claimed, file.outcome != left);
    EXPECT_EQ(taken.opened, file.outcome == opens);
    if (file.outcome == refused) {
      ASSERT_EQ(taken.errors.size(), 1u);
      EXPECT_EQ(taken.errors[0].rfind(file.name + " is not a TWL file: ", 0), 0u) << taken.errors[0];
    } else {
      EXPECT_EQ(taken.errors, std::vector<std::string>{});
    }
  }
  // A list of none is no sign either, by the rule itself as by the look at the count.
  EXPECT_FALSE(is_twl_by_its_bytes(twl_layers_of(TwlInput{header_bytes(0), false}, {})));
  // Through /vsigzip/ the name inside is the one judged.
  const MemoryFile packed("walk.twl.gz", gzipped(file_bytes(walk)));
  std::unique_ptr<GDALDataset> unpacked(open_twl("/vsigzip/" + packed.path));
  ASSERT_NE(unpacked, nullptr);
  EXPECT_EQ(unpacked->GetLayerByName("waypoints")->GetFeatureCount(), 4);
  // A query string after the name (a signed address) taken.
  const MemoryFile signed_file("walk.twl", file_bytes(walk));
  std::unique_ptr<GDALDataset> with_query(open_twl(signed_file.path + "?token=1"));
  ASSERT_NE(with_query, nullptr);
  EXPECT_EQ(with_query->GetLayerByName("waypoints")->GetFeatureCount(), 4);
}

// Looking at a file leaves GDAL's header of it as it was, for the drivers after this one: grown to the whole file
// it showed the VRT driver the VRT text deep inside a Python file that fits a count (QGIS's Datasources2Vrt.py).
TEST(TwlDriver, LeavesTheHeaderOfAFileAsItWas) {
  std::string text = text_fitting_34_records();
  const std::string vrt = "<OGRVRTDataSource><OGRVRTUnionLayer name=\"UnionedLayer\">";
  text.replace(2000, vrt.size(), vrt);
  const MemoryFile file("Datasources2Vrt.py", text);
  register_twl_driver();
  GDALOpenInfo info(file.path.c_str(), GA_ReadOnly);
  const int header = info.nHeaderBytes;
  ASSERT_LT(header, 2000);
  GDALDriver* twl = GetGDALDriverManager()->GetDriverByName("TWL");
  EXPECT_FALSE(twl->pfnIdentify(&info));
  EXPECT_EQ(info.nHeaderBytes, header);
  const MemoryFile dat("walk.dat", file_bytes(walk));
  GDALOpenInfo walk_info(dat.path.c_str(), GA_ReadOnly);
  const int walk_header = walk_info.nHeaderBytes;
  EXPECT_TRUE(twl->pfnIdentify(&walk_info));
  EXPECT_EQ(walk_info.nHeaderBytes, walk_header);
}

// Update is refused: quietly for a program that tries it before reading (as QGIS does), in words where the caller
// asked to hear why an open fails.
TEST(TwlDriver, RefusesUpdatesAndUnknownOptionValues) {
  const MemoryFile file("walk.twl", file_bytes(walk));
  CPLPushErrorHandler(CPLQuietErrorHandler);
  CPLErrorReset();
  EXPECT_EQ(open_twl(file.path, {}, GDAL_OF_VECTOR | GDAL_OF_UPDATE), nullptr);
  EXPECT_EQ(CPLGetLastErrorType(), CE_None) << CPLGetLastErrorMsg();
  EXPECT_EQ(open_twl(file.path, {}, GDAL_OF_VECTOR | GDAL_OF_UPDATE | GDAL_OF_VERBOSE_ERROR), nullptr);
  EXPECT_NE(std::string(CPLGetLastErrorMsg()).find("only reads"), std::string::npos);
  EXPECT_EQ(open_twl(file.path, {"DATUM=ITRF"}), nullptr);
  EXPECT_NE(std::string(CPLGetLastErrorMsg()).find("DATUM=ITRF"), std::string::npos);
  CPLPopErrorHandler();
  const MemoryFile upper("WALK.TWL", file_bytes(walk));
  std::unique_ptr<GDALDataset> dataset(open_twl(upper.path));
  EXPECT_NE(dataset, nullptr);
}

// As GDAL's own drivers are: the route named in UTF-8 whatever the file name's code page, asked for by its id; an
// empty layer's extent zeros with a failure; NULL for an empty name; the altitude as the points' height with
// ELE_AS_25D; grid metres as Integer where they fit and Integer64 where they do not; no folder taken for a file.
TEST(TwlDriver, BehavesAsGdalsOwnDriversDo) {
  const MemoryFile hebrew("\xE1\xF8\xE9\xEB\xFA.twl", file_bytes(walk)); // a Windows-1255 file name
  std::unique_ptr<GDALDataset> dataset(open_twl(hebrew.path, {"ELE_AS_25D=YES"}));
  ASSERT_NE(dataset, nullptr);
  std::unique_ptr<OGRFeature> route(dataset->GetLayerByName("route")->GetFeature(1));
  ASSERT_NE(route, nullptr);
  EXPECT_STREQ(route->GetFieldAsString("name"), "\xD7\x91\xD7\xA8\xD7\x99\xD7\x9B\xD7\xAA");
  EXPECT_EQ(route->GetGeometryRef()->getGeometryType(), wkbLineString25D);
  OGRLayer* with_heights = dataset->GetLayerByName("waypoints");
  std::unique_ptr<OGRFeature> second(with_heights->GetFeature(2));
  EXPECT_EQ(second->GetGeometryRef()->toPoint()->getZ(), 770);
  // No height where the file gives no altitude, as the GPX driver leaves such a point; ele Real, as it has it.
  std::unique_ptr<OGRFeature> third(with_heights->GetFeature(3));
  EXPECT_FALSE(third->GetGeometryRef()->Is3D());
  const OGRFeatureDefn* fields = with_heights->GetLayerDefn();
  EXPECT_EQ(fields->GetFieldDefn(fields->GetFieldIndex("ele"))->GetType(), OFTReal);
  EXPECT_STREQ(GetGDALDriverManager()->GetDriverByName("TWL")->GetMetadataItem(GDAL_DCAP_Z_GEOMETRIES), "YES");
  // With the altitudes switched off there are no heights either.
  std::unique_ptr<GDALDataset> flat(open_twl(hebrew.path, {"ELE_AS_25D=YES", "ALTITUDES=NO"}));
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(flat->GetLayerByName("waypoints")->GetGeomType(), wkbPoint);
  std::unique_ptr<OGRFeature> flat_second(flat->GetLayerByName("waypoints")->GetFeature(2));
  EXPECT_FALSE(flat_second->GetGeometryRef()->Is3D());

  // A grid value past 32 signed bits lies off the grid, left out: the values written fit an Integer.
  const MemoryFile one("one.twl", file_bytes({walk[0], {"", 171731, 1131498, 0, ""}, {"far", 4000000000u, 0, 0, ""}}));
  CPLPushErrorHandler(CPLQuietErrorHandler);
  std::unique_ptr<GDALDataset> single(open_twl(one.path, {"GRID_FIELDS=YES"}));
  CPLPopErrorHandler();
  ASSERT_NE(single, nullptr);
  OGRLayer* waypoints = single->GetLayerByName("waypoints");
  EXPECT_EQ(field_type(waypoints, "easting"), OFTInteger);
  std::unique_ptr<OGRFeature> nameless(waypoints->GetFeature(2));
  ASSERT_NE(nameless, nullptr);
  EXPECT_TRUE(nameless->IsFieldNull(nameless->GetFieldIndex("name")));
  EXPECT_TRUE(nameless->IsFieldNull(nameless->GetFieldIndex("desc")));
  OGRLayer* problems = single->GetLayerByName("problems"); // the waypoint left out, as a table without positions
  ASSERT_NE(problems, nullptr);
  EXPECT_EQ(problems->GetGeomType(), wkbNone);
  EXPECT_EQ(problems->GetFeatureCount(), 1);
  OGREnvelope none;
  EXPECT_EQ(problems->GetExtent(&none, TRUE), OGRERR_FAILURE);
  EXPECT_FALSE(problems->TestCapability(OLCFastGetExtent));
  const MemoryFile alone("alone.twl", file_bytes({walk[0]}));
  std::unique_ptr<GDALDataset> lone(open_twl(alone.path));
  ASSERT_NE(lone, nullptr);
  OGREnvelope extent;
  extent.MinX = 7; // whatever was there is replaced
  EXPECT_EQ(lone->GetLayerByName("route")->GetExtent(&extent, TRUE), OGRERR_FAILURE);
  EXPECT_EQ(extent.MinX, 0);
  EXPECT_EQ(extent.MaxY, 0);

  ASSERT_EQ(VSIMkdir("/vsimem/folder.twl", 0755), 0);
  CPLPushErrorHandler(CPLQuietErrorHandler);
  EXPECT_EQ(open_twl("/vsimem/folder.twl"), nullptr);
  CPLPopErrorHandler();
  VSIRmdir("/vsimem/folder.twl");
}

// A virtual file system whose files fail after their first bytes, as a failing device or a dropped connection
// does: the read comes up short before the end.
struct FailingFile {
  std::string bytes;
  std::size_t at = 0;
};
const std::string& failing_bytes() {
  static const std::string bytes = file_bytes(walk);
  return bytes;
}
void install_failing_file_system() {
  static const bool installed = [] {
    VSIFilesystemPluginCallbacksStruct* calls = VSIAllocFilesystemPluginCallbacksStruct();
    calls->stat = [](void*, const char*, VSIStatBufL* status, int) {
      std::memset(status, 0, sizeof *status);
      status->st_mode = S_IFREG;
      status->st_size = static_cast<off_t>(failing_bytes().size());
      return 0;
    };
    calls->open = [](void*, const char*, const char*) -> void* { return new FailingFile{failing_bytes()}; };
    calls->tell = [](void* file) -> vsi_l_offset { return static_cast<FailingFile*>(file)->at; };
    calls->seek = [](void* file, vsi_l_offset offset, int whence) {
      auto* f = static_cast<FailingFile*>(file);
      f->at = whence == SEEK_SET ? static_cast<std::size_t>(offset) : f->at;
      return 0;
    };
    // The first 100 bytes come; after them every read fails, and the end is never reached.
    calls->read = [](void* file, void* buffer, std::size_t size, std::size_t count) -> std::size_t {
      auto* f = static_cast<FailingFile*>(file);
      const std::size_t wanted = size * count;
      const std::size_t given = f->at >= 100 ? 0 : std::min(wanted, 100 - f->at);
      std::memcpy(buffer, f->bytes.data() + f->at, given);
      f->at += given;
      return size == 0 ? 0 : given / size;
    };
    calls->eof = [](void*) { return 0; };
    calls->close = [](void* file) {
      delete static_cast<FailingFile*>(file);
      return 0;
    };
    VSIInstallPluginHandler("/vsifailing/", calls);
    VSIFreeFilesystemPluginCallbacksStruct(calls);
    return true;
  }();
  (void)installed;
}

// A read that fails is the tool's read error, reported; it is never taken for the file's end.
TEST(TwlDriver, ReportsAReadThatFails) {
  install_failing_file_system();
  std::vector<std::string> warnings;
  CPLPushErrorHandlerEx(collect_warning, &warnings);
  std::unique_ptr<GDALDataset> dataset(open_twl("/vsifailing/walk.twl"));
  CPLPopErrorHandler();
  ASSERT_NE(dataset, nullptr);
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings.back(), "Error 200 while reading input stream");
}

// The grid's whole area every 5 km, in both datums: the driver's positions printed with six decimals are the
// tool's.
TEST(TwlDriver, GivesTheToolsPositionsOverTheWholeArea) {
  std::vector<Record> points;
  for (std::uint32_t easting = 100000; easting <= 280000; easting += 5000) {
    for (std::uint32_t northing = 900000; northing <= 1350000; northing += 5000) {
      points.push_back({"p", easting, northing, 0, ""});
    }
  }
  for (std::size_t start = 0; start < points.size(); start += 255) {
    const std::string bytes =
        file_bytes({points.begin() + static_cast<std::ptrdiff_t>(start),
                    points.begin() + static_cast<std::ptrdiff_t>(std::min(start + 255, points.size()))});
    expect_the_tool_s_view(bytes);
    ConversionOptions survey;
    survey.survey_of_israel = true;
    expect_the_tool_s_view(bytes, survey, {"DATUM=SURVEY_OF_ISRAEL"});
  }
}

} // namespace
} // namespace kobu
