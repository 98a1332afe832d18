# Libraries the runner links from the system (Debian -dev packages, found through pkg-config).
find_package(PkgConfig REQUIRED)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
target_link_libraries(vxrunner PUBLIC PkgConfig::UTF8PROC)
find_package(ZLIB REQUIRED)
target_link_libraries(vxrunner PUBLIC ZLIB::ZLIB)
