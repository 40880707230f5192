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
# What the default command lines run (shared/door_config.cpp): ZIP, the
# format every board has, needs 7z, zip and unzip; the others each serve
# one more kind. The virus scan line is the sysop's own choice.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "p7zip-full | 7zip, zip, unzip")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "arj, jlha-utils, nomarch, unar")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "clamav, lrzsz")

# The package also puts both programs on the PATH and their pages where man
# finds them, as links into the home. Only the package: a plain
# `cmake --install` stays inside its prefix.
set(MX_LINKS_DIR ${CMAKE_BINARY_DIR}/package-links)
file(MAKE_DIRECTORY ${MX_LINKS_DIR}/bin ${MX_LINKS_DIR}/man1)
foreach(program mosslynx mxconfig)
  file(CREATE_LINK ${CPACK_PACKAGING_INSTALL_PREFIX}/${program} ${MX_LINKS_DIR}/bin/${program} SYMBOLIC)
  file(CREATE_LINK ${CPACK_PACKAGING_INSTALL_PREFIX}/share/man/man1/${program}.1 ${MX_LINKS_DIR}/man1/${program}.1
       SYMBOLIC)
endforeach()
install(DIRECTORY ${MX_LINKS_DIR}/bin/ DESTINATION /usr/bin COMPONENT package_links EXCLUDE_FROM_ALL)
install(DIRECTORY ${MX_LINKS_DIR}/man1/ DESTINATION /usr/share/man/man1 COMPONENT package_links EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/" "${CMAKE_BINARY_DIR};${PROJECT_NAME};package_links;/")
# Packaging never rebuilds: it takes what the build made.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
