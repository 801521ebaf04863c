# Lints the manual page with mandoc and fails on any warning. Without mandoc the check is skipped (the test's
# SKIP_REGULAR_EXPRESSION matches the note below), except on CI machines, which must have it.
find_program(MANDOC mandoc)
if(NOT MANDOC)
  if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "" AND NOT "$ENV{CI}" STREQUAL "false")
    message(FATAL_ERROR "mandoc is missing; install the Debian package mandoc")
  endif()
  message("Skipped: mandoc is missing; install the Debian package mandoc to lint the manual page")
  return()
endif()
execute_process(COMMAND ${MANDOC} -Tlint -W warning ${MAN_PAGE} RESULT_VARIABLE status OUTPUT_VARIABLE found
                ERROR_VARIABLE found)
if(NOT status EQUAL 0 OR NOT found STREQUAL "")
  message(FATAL_ERROR "mandoc finds fault with ${MAN_PAGE}:\n${found}")
endif()
