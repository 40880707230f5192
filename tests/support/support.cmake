# The caller harness renders both screens through Debian's libvterm.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
find_package(Threads REQUIRED)
target_link_libraries(mx_test_support PUBLIC PkgConfig::VTERM Threads::Threads)
