#include "twl_driver.h"

#include "twl/twl.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cstring>

namespace kobu {
namespace {

// One layer of a TWL file: its features, made when the file is opened (a file holds at most 255 waypoints), handed
// out as copies that the caller owns, as GDAL's layers do.
class TwlLayer final : public OGRLayer, public OGRGetNextFeatureThroughRaw<TwlLayer> {
public:
  // `warning`, where not empty, is said as a GDAL warning when the layer is first read: a GIS that loads only this
  // layer (QGIS, given file|layername=waypoints) shows the file's trouble so.
  TwlLayer(OGRFeatureDefn* definition, std::vector<std::unique_ptr<OGRFeature>> features, std::string warning = {})
      : definition_(definition), features_(std::move(features)), warning_(std::move(warning)) {
    SetDescription(definition_->GetName());
  }
  ~TwlLayer() override { definition_->Release(); }
  TwlLayer(const TwlLayer&) = delete;
  TwlLayer& operator=(const TwlLayer&) = delete;

  OGRFeatureDefn* GetLayerDefn() override { return definition_; }
  void ResetReading() override { next_ = 0; }

  DEFINE_GET_NEXT_FEATURE_THROUGH_RAW(TwlLayer)
  OGRFeature* GetNextRawFeature() {
    if (!warning_.empty()) {
      CPLError(CE_Warning, CPLE_AppDefined, "%s", warning_.c_str());
      warning_.clear(); // once
    }
    return next_ < features_.size() ? features_[next_++]->Clone() : nullptr;
  }

  OGRFeature* GetFeature(GIntBig id) override {
    const auto found = std::find_if(features_.begin(), features_.end(),
                                    [&](const std::unique_ptr<OGRFeature>& f) { return f->GetFID() == id; });
    return found == features_.end() ? nullptr : (*found)->Clone();
  }

  GIntBig GetFeatureCount(int force) override {
    if (m_poFilterGeom == nullptr && m_poAttrQuery == nullptr) {
      return static_cast<GIntBig>(features_.size());
    }
    return OGRLayer::GetFeatureCount(force);
  }

  OGRErr GetExtent(OGREnvelope* extent, int /*force*/) override {
    if (features_.empty() || definition_->GetGeomType() == wkbNone) { // as GDAL's drivers give it: zeros, a failure
      *extent = OGREnvelope();
      extent->MinX = extent->MaxX = extent->MinY = extent->MaxY = 0;
      return OGRERR_FAILURE;
    }
    OGREnvelope all;
    for (const auto& feature : features_) {
      OGREnvelope one;
      feature->GetGeometryRef()->getEnvelope(&one);
      all.Merge(one);
    }
    *extent = all;
    return OGRERR_NONE;
  }
  OGRErr GetExtent(int geometry_field, OGREnvelope* extent, int force) override {
    return geometry_field == 0 ? GetExtent(extent, force) : OGRLayer::GetExtent(geometry_field, extent, force);
  }

  int TestCapability(const char* capability) override {
    if (EQUAL(capability, OLCFastFeatureCount)) {
      return m_poFilterGeom == nullptr && m_poAttrQuery == nullptr;
    }
    if (EQUAL(capability, OLCFastGetExtent)) { // a layer without positions has no extent to give
      return definition_->GetGeomType() != wkbNone;
    }
    return EQUAL(capability, OLCRandomRead) || EQUAL(capability, OLCStringsAsUTF8);
  }

private:
  OGRFeatureDefn* definition_;
  std::vector<std::unique_ptr<OGRFeature>> features_;
  std::string warning_;
  std::size_t next_ = 0;
};

class TwlDataset final : public GDALDataset {
public:
  void add_layer(std::unique_ptr<TwlLayer> layer) { layers_.push_back(std::move(layer)); }
  int GetLayerCount() override { return static_cast<int>(layers_.size()); }
  OGRLayer* GetLayer(int index) override {
    return index >= 0 && index < GetLayerCount() ? layers_[static_cast<std::size_t>(index)].get() : nullptr;
  }
  int TestCapability(const char* /*capability*/) override { return FALSE; } // nothing is created or changed

private:
  std::vector<std::unique_ptr<TwlLayer>> layers_;
};

constexpr const char* open_options =
    "<OpenOptionList>"
    "  <Option name='DATUM' type='string-select' default='BUILTIN' description='The datum transformation: "
    "BUILTIN, Kobu&apos;s own shift (its default), or SURVEY_OF_ISRAEL, the Survey of Israel&apos;s transformation "
    "(kobu +D)'>"
    "    <Value>BUILTIN</Value>"
    "    <Value>SURVEY_OF_ISRAEL</Value>"
    "  </Option>"
    "  <Option name='ALTITUDES' type='boolean' default='YES' description='Whether the waypoints keep their "
    "altitudes (kobu +h, the default, and -h)'/>"
    "  <Option name='ELE_AS_25D' type='boolean' default='NO' description='Whether the altitude is the points&apos; "
    "height (Z), as in the GPX driver'/>"
    "  <Option name='GRID_FIELDS' type='boolean' default='NO' description='Whether the waypoints have typed fields "
    "(number, easting, northing, record, itm_easting, itm_northing) rather than GPX&apos;s (cmt, src), which a "
    "GPX writer takes with its defaults'/>"
    "</OpenOptionList>";

// The name without a query string (/vsicurl/ addresses) and, inside /vsigzip/, without its ".gz".
std::string name_of(const char* filename) {
  std::string name = filename;
  name = name.substr(0, name.find('?'));
  if (name.rfind("/vsigzip/", 0) == 0 && name.size() > 3 && EQUAL(name.c_str() + name.size() - 3, ".gz")) {
    name.resize(name.size() - 3);
  }
  return name;
}

// Whether the name without its query string is a file GDAL can open: an address signed with a query, which GDAL's
// own open of the whole name does not find.
bool opens_without_query(const char* filename) {
  const std::string name = name_of(filename);
  VSIStatBufL status;
  return name != filename && VSIStatL(name.c_str(), &status) == 0 && VSI_ISREG(status.st_mode);
}

bool named_twl(const char* filename) { return EQUAL(CPLGetExtension(name_of(filename).c_str()), "twl"); }

// A TWL file by its bytes, whatever its name: a count of one waypoint or more whose records fit the file's bytes
// exactly, neither cut inside one nor going on after them, as the conversion reads them, and which give waypoints,
// no more of them off the grid than on it. A file named .twl (in any case) is taken whatever its bytes, for the
// conversion to judge as the page does: cut or going on, it is still a TWL file where it gave waypoints, and a file
// with problems.
int identify(GDALOpenInfo* info) {
  if (info->bIsDirectory) {
    return FALSE;
  }
  if (named_twl(info->pszFilename)) {
    return info->fpL != nullptr || opens_without_query(info->pszFilename) ? TRUE : FALSE;
  }
  if (info->fpL == nullptr || info->nHeaderBytes < 21 || info->pabyHeader[0] == 0) {
    return FALSE;
  }
  // A record is 74 bytes at least: a file too short for its count, or longer than any list, is none.
  VSIFSeekL(info->fpL, 0, SEEK_END);
  const vsi_l_offset size = VSIFTellL(info->fpL);
  if (size < 21 + vsi_l_offset{74} * info->pabyHeader[0] || size > largest_twl_file) {
    VSIFSeekL(info->fpL, 0, SEEK_SET);
    return FALSE;
  }
  // Read here rather than into GDAL's header, which the drivers after this one look at: grown to the whole file, it
  // would show them what lies beyond their usual look (QGIS's Datasources2Vrt.py, whose VRT text the VRT driver
  // then takes for a VRT file).
  std::string bytes(static_cast<std::size_t>(size), '\0');
  VSIFSeekL(info->fpL, 0, SEEK_SET);
  const bool whole = VSIFReadL(bytes.data(), 1, bytes.size(), info->fpL) == bytes.size();
  VSIFSeekL(info->fpL, 0, SEEK_SET);
  if (!whole) {
    return FALSE;
  }
  const TwlInput input{bytes, false};
  const TwlShape shape = twl_shape_of(input);
  if (shape.cut || shape.goes_on) {
    return FALSE;
  }
  // Off the grid by the datum the file is to be opened with (only the datum moves a waypoint on or off it); an
  // unknown value is refused by the open itself.
  ConversionOptions options;
  options.survey_of_israel = EQUAL(CSLFetchNameValueDef(info->papszOpenOptions, "DATUM", ""), "SURVEY_OF_ISRAEL");
  return is_twl_by_its_bytes(twl_layers_of(input, options)) ? TRUE : FALSE;
}

// The switches of the open options; false, with a GDAL error, for a value that is neither of the allowed ones.
bool options_of(CSLConstList open, ConversionOptions& options) {
  const char* datum = CSLFetchNameValueDef(open, "DATUM", "BUILTIN");
  if (EQUAL(datum, "SURVEY_OF_ISRAEL")) {
    options.survey_of_israel = true;
  } else if (!EQUAL(datum, "BUILTIN")) {
    CPLError(CE_Failure, CPLE_IllegalArg, "TWL: DATUM=%s is neither BUILTIN nor SURVEY_OF_ISRAEL", datum);
    return false;
  }
  options.with_altitude = CPLTestBool(CSLFetchNameValueDef(open, "ALTITUDES", "YES"));
  return true;
}

// The file's first bytes, as many as the tool reads, through GDAL's virtual files (/vsizip/, /vsimem/, /vsicurl/).
bool read_input(GDALOpenInfo* info, std::string& bytes, bool& read_failed) {
  VSILFILE* file = info->fpL;
  info->fpL = nullptr;
  if (file == nullptr) {
    file = VSIFOpenL(info->pszFilename, "rb");
  }
  if (file == nullptr) {
    file = VSIFOpenL(name_of(info->pszFilename).c_str(), "rb");
  } else {
    VSIFSeekL(file, 0, SEEK_SET);
  }
  if (file == nullptr) {
    CPLError(CE_Failure, CPLE_OpenFailed, "TWL: cannot open %s", info->pszFilename);
    return false;
  }
  bytes.resize(twl_read_limit);
  bytes.resize(VSIFReadL(bytes.data(), 1, bytes.size(), file));
  read_failed = bytes.size() < twl_read_limit && VSIFEofL(file) == 0;
  VSIFCloseL(file);
  return true;
}

// How the layers are made, by the open options.
struct LayerChoices {
  bool altitude_as_z = false;                  // ELE_AS_25D
  WaypointFields fields = WaypointFields::gpx; // GRID_FIELDS
};

// The layers of a run: the waypoints, the route, and the problems where there are any. `name` is the file's, without
// a query string. Each layer of a file with problems says them in its metadata, as QGIS shows a layer's abstract.
std::unique_ptr<TwlDataset> dataset_of(const TwlLayers& layers, const std::string& name, const LayerChoices& choices) {
  const std::string file_name = CPLGetFilename(name.c_str());
  // Said again when the waypoints or the route are first read, for a program that shows nothing of the open.
  const std::string warning = layers.reports.empty()
                                  ? std::string()
                                  : file_name + ": " + layers.plainly + " (its problems layer lists every report)";
  auto dataset = std::make_unique<TwlDataset>();
  const auto add = [&](std::unique_ptr<TwlLayer> layer) {
    if (!layers.reports.empty()) {
      layer->SetMetadataItem("DESCRIPTION", layers.plainly.c_str());
      layer->SetMetadataItem("IDENTIFIER", (file_name + ": " + layers.briefly).c_str());
    }
    dataset->add_layer(std::move(layer));
  };
  OGRFeatureDefn* waypoint_definition = new_waypoint_definition(layers, choices.altitude_as_z, choices.fields);
  const std::string source = utf8_text(file_name); // a Windows-1255 name as the KML and GPX documents take it
  std::vector<std::unique_ptr<OGRFeature>> points;
  for (const ConvertedWaypoint& waypoint : layers.waypoints) {
    const bool first = &waypoint == &layers.waypoints.front();
    const bool last = &waypoint == &layers.waypoints.back() && !first;
    points.push_back(waypoint_feature(waypoint_definition, waypoint,
                                      first  ? WaypointEnd::start
                                      : last ? WaypointEnd::end
                                             : WaypointEnd::none,
                                      source));
  }
  add(std::make_unique<TwlLayer>(waypoint_definition, std::move(points), warning));
  OGRFeatureDefn* route_definition = new_route_definition(choices.altitude_as_z);
  std::vector<std::unique_ptr<OGRFeature>> route;
  if (auto line = route_feature(route_definition, layers.waypoints, CPLGetBasename(name.c_str()))) {
    route.push_back(std::move(line));
  }
  add(std::make_unique<TwlLayer>(route_definition, std::move(route), warning));
  if (!layers.reports.empty()) {
    OGRFeatureDefn* problem_definition = new_problem_definition();
    add(std::make_unique<TwlLayer>(problem_definition, problem_features(problem_definition, layers)));
  }
  return dataset;
}

GDALDataset* open(GDALOpenInfo* info) {
  if (identify(info) == FALSE || (info->nOpenFlags & GDAL_OF_VECTOR) == 0) {
    return nullptr;
  }
  if (info->eAccess == GA_Update) {
    // Quietly, as GDAL's read-only drivers refuse a program that tries update before reading (QGIS does); the
    // message only where the caller asked to hear why an open fails.
    if ((info->nOpenFlags & GDAL_OF_VERBOSE_ERROR) != 0) {
      CPLError(CE_Failure, CPLE_NotSupported, "The TWL driver only reads: %s cannot be opened for update",
               info->pszFilename);
    }
    return nullptr;
  }
  ConversionOptions options;
  std::string bytes;
  bool read_failed = false;
  if (!options_of(info->papszOpenOptions, options) || !read_input(info, bytes, read_failed)) {
    return nullptr;
  }
  const TwlLayers layers = twl_layers_of(TwlInput{bytes, read_failed}, options);
  const std::string file_name = CPLGetFilename(name_of(info->pszFilename).c_str());
  if (!is_twl(layers)) {
    CPLError(CE_Failure, CPLE_OpenFailed, "%s is not a TWL file: %s", file_name.c_str(), layers.plainly.c_str());
    return nullptr;
  }
  for (const std::string& report : layers.reports) {
    CPLError(CE_Warning, CPLE_AppDefined, "%s", report.c_str());
  }
  LayerChoices choices;
  // No heights where the altitudes are switched off.
  choices.altitude_as_z =
      options.with_altitude && CPLTestBool(CSLFetchNameValueDef(info->papszOpenOptions, "ELE_AS_25D", "NO"));
  if (CPLTestBool(CSLFetchNameValueDef(info->papszOpenOptions, "GRID_FIELDS", "NO"))) {
    choices.fields = WaypointFields::grid;
  }
  auto dataset = dataset_of(layers, name_of(info->pszFilename), choices);
  dataset->SetDescription(info->pszFilename);
  return dataset.release();
}

} // namespace

void register_twl_driver() {
  if (!GDAL_CHECK_VERSION("TWL driver") || GDALGetDriverByName("TWL") != nullptr) {
    return;
  }
  auto* driver = new GDALDriver();
  driver->SetDescription("TWL");
  driver->SetMetadataItem(GDAL_DCAP_VECTOR, "YES");
  driver->SetMetadataItem(GDAL_DMD_LONGNAME, "TWL waypoint file");
  driver->SetMetadataItem(GDAL_DMD_EXTENSION, "twl");
  driver->SetMetadataItem(GDAL_DCAP_VIRTUALIO, "YES");
  driver->SetMetadataItem(GDAL_DMD_OPENOPTIONLIST, open_options);
  driver->SetMetadataItem(GDAL_DCAP_MULTIPLE_VECTOR_LAYERS, "YES");
  driver->SetMetadataItem(GDAL_DMD_SUPPORTED_SQL_DIALECTS, "OGRSQL SQLITE");
  driver->SetMetadataItem(GDAL_DCAP_Z_GEOMETRIES, "YES");   // with ELE_AS_25D
  driver->SetMetadataItem(GDAL_DCAP_FEATURE_STYLES, "YES"); // QGIS draws a layer with its features' styles
  driver->pfnIdentify = identify;
  driver->pfnOpen = open;
  GetGDALDriverManager()->RegisterDriver(driver);
}

} // namespace kobu
