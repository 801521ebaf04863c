# Read by CPack before each package is made. Each package strips its own copy of the executables, and strip stamps a
# Windows executable with the time it runs; stamped instead with the time kobu.exe was built, the .zip and the
# installer hold the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  file(TIMESTAMP ${CPACK_KOBU_EXECUTABLE} built "%s" UTC)
  set(ENV{SOURCE_DATE_EPOCH} ${built})
endif()
