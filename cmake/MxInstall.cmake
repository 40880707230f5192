# Install and package. `cmake --install build --prefix DIR` lays out DIR as a
# door home: mosslynx and mxconfig beside the prompt store MXTEXT.DAT, the
# menus and the help file (the programs find their files in their own
# directory), and the manual pages under DIR/share/man/man1. The first
# MOSSLYNX.CFG is written there by `mxconfig --scan-only DIR` (or a first run
# of mxconfig), since only the sysop's machine knows which archivers it has.
#
# `cpack -G DEB` (in the build directory) makes a Debian package of the same
# install, laid out under /opt/mosslynx.
# The pages carry the release from project().
foreach(page mosslynx.1 mxconfig.1)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/man/mosslynx.1 ${CMAKE_BINARY_DIR}/man/mxconfig.1
        DESTINATION share/man/man1)

set(CPACK_PACKAGE_NAME mosslynx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Mosslynx")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Archive-viewer door for bulletin-board systems")
set(CPACK_PACKAGE_CONTACT "Mosslynx maintainers <sysop@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/mosslynx)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The archivers are found on the PATH at configuration time; these are the
# ones the default command lines name.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "unzip, zip, arj, p7zip-full, lhasa, arc")
# Packaging never rebuilds: it takes what the build made.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
