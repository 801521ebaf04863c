# CPack's step for the installer: the files CPack installed for the package, made into
# <package name>-setup.exe beside the .zip.
set(KOBU_STAGE ${CPACK_TEMPORARY_DIRECTORY})
set(KOBU_VERSION ${CPACK_PACKAGE_VERSION})
set(KOBU_INSTALLER ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}-setup.exe)
include(${CPACK_KOBU_INSTALLER_SCRIPT})
set(CPACK_EXTERNAL_BUILT_PACKAGES ${KOBU_INSTALLER})
