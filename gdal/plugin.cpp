// The entry point by which GDAL loads the plugin ogr_TWL: for a file ogr_NAME it calls RegisterOGRNAME.

#include "twl_driver.h"

extern "C" __attribute__((visibility("default"))) void RegisterOGRTWL() { kobu::register_twl_driver(); }
