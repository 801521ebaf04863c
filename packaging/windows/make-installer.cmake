# Makes Kobu's installer with NSIS's makensis from a folder of the package's files: kobu.nsi, with the list of
# those files as the lines that install them and the lines that remove them, so that the uninstaller removes
# exactly what was installed.
# Usage: cmake -DKOBU_STAGE=<files> -DKOBU_VERSION=<version> -DKOBU_INSTALLER=<setup.exe> -P make-installer.cmake
# (CPack's step, cpack-installer.cmake, includes it with the same variables set.)
find_program(KOBU_MAKENSIS makensis REQUIRED)
get_filename_component(installer_dir ${KOBU_INSTALLER} DIRECTORY)
set(lists_dir ${installer_dir}/nsis-lists)
file(MAKE_DIRECTORY ${lists_dir})

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${KOBU_STAGE} ${KOBU_STAGE}/*)
list(SORT files)
set(install_lines "")
set(remove_lines "")
set(folders "")
set(current_folder "-")
foreach(file ${files})
  get_filename_component(folder "${file}" DIRECTORY)
  string(REPLACE "/" "\\" windows_file "${file}")
  string(REPLACE "/" "\\" windows_folder "${folder}")
  if(NOT folder STREQUAL current_folder)
    set(current_folder "${folder}")
    if(folder STREQUAL "")
      string(APPEND install_lines "SetOutPath \"$INSTDIR\"\n")
    else()
      string(APPEND install_lines "SetOutPath \"$INSTDIR\\${windows_folder}\"\n")
      list(APPEND folders "${windows_folder}")
    endif()
  endif()
  string(APPEND install_lines "File \"${KOBU_STAGE}/${file}\"\n")
  string(APPEND remove_lines "Delete \"$INSTDIR\\${windows_file}\"\n")
endforeach()
# The folders, the deepest first, each removed only when nothing is left in it.
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder ${folders})
  string(APPEND remove_lines "RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()
file(WRITE ${lists_dir}/install-files.nsh "${install_lines}")
file(WRITE ${lists_dir}/remove-files.nsh "${remove_lines}")

execute_process(
  COMMAND ${KOBU_MAKENSIS} -V2 -WX -INPUTCHARSET UTF8 -DVERSION=${KOBU_VERSION} -DSTAGE=${KOBU_STAGE}
          -DINSTALL_FILES=${lists_dir}/install-files.nsh -DREMOVE_FILES=${lists_dir}/remove-files.nsh
          -DOUTPUT=${KOBU_INSTALLER} ${CMAKE_CURRENT_LIST_DIR}/kobu.nsi
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "makensis failed (${status})")
endif()
