# The page for the Windows package, built as the web preset builds it, in a folder of the Windows build's own, and
# installed into PAGE: its files as they are to be opened from disk, and nothing of the build beside them.
# Usage: cmake -DSOURCE=<source tree> -DBUILD=<folder for the web build> -DPAGE=<folder for the page> -P build-page.cmake
set(ENV{NODE_PATH} /usr/share/nodejs)
if(NOT EXISTS ${BUILD}/CMakeCache.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} --preset web COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} COMMAND_ERROR_IS_FATAL ANY)
# Installed afresh each time, so that a file the page no longer has is not packed.
file(REMOVE_RECURSE ${PAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PAGE}/install OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${PAGE}/install/share/kobu-web ${PAGE}/page)
file(REMOVE_RECURSE ${PAGE}/install)
