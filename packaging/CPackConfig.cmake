# The Windows package: a .zip of the executable with the README and the licence. Debian packages are made from
# debian/ with dpkg-buildpackage.
if(WIN32)
  set(CPACK_PACKAGE_NAME kobu)
  set(CPACK_PACKAGE_VENDOR "The Kobu developers")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Convert TWL waypoint files for OziExplorer, Google Earth and GPS")
  set(CPACK_STRIP_FILES ON)
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_PACKAGE_FILE_NAME kobu-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  include(CPack)
endif()
