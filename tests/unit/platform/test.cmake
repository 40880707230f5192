# The renderer is checked through a real terminal emulator (libvterm).
find_package(PkgConfig REQUIRED)
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
target_link_libraries(${t} PRIVATE PkgConfig::VTERM)
