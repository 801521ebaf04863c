# Copies one of the page's scripts for the browser without its whole-line comments and indentation, which are a
# quarter of its bytes: cmake -DSOURCE=... -DTARGET=... -P page-script.cmake. (No line of the scripts lies inside
# a string that spans lines, so that neither changes what they do.)
file(READ ${SOURCE} script)
string(REGEX REPLACE "\n[ ]*//[^\n]*" "" script "\n${script}")
string(REGEX REPLACE "\n[ ]+" "\n" script "${script}")
string(REGEX REPLACE "^\n" "" script "${script}")
file(WRITE ${TARGET} "${script}")
