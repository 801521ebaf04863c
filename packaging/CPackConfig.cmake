# The Windows package: a .zip of the executables, the page, the read-me and the licence, and an installer of the
# same files (packaging/windows/kobu.nsi, made by NSIS's makensis). Debian packages are made from debian/ with
# dpkg-buildpackage.
if(WIN32)
  set(CPACK_PACKAGE_NAME kobu)
  set(CPACK_PACKAGE_VENDOR "The Kobu developers")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Convert TWL waypoint files for OziExplorer, Google Earth and GPS")
  set(CPACK_STRIP_FILES ON)
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_PACKAGE_FILE_NAME kobu-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
  # The installer is made from the files the .zip holds, installed for it by CPack.
  set(CPACK_GENERATOR ZIP External)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/packaging/windows/cpack-installer.cmake)
  set(CPACK_KOBU_INSTALLER_SCRIPT ${PROJECT_SOURCE_DIR}/packaging/windows/make-installer.cmake)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/windows/cpack-project.cmake)
  set(CPACK_KOBU_EXECUTABLE ${PROJECT_BINARY_DIR}/kobu.exe)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  include(CPack)
endif()
