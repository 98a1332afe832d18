# Libraries the runner links from the system (Debian -dev packages, found through pkg-config).
find_package(PkgConfig REQUIRED)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
target_link_libraries(vxrunner PUBLIC PkgConfig::UTF8PROC)
find_package(ZLIB REQUIRED)
target_link_libraries(vxrunner PUBLIC ZLIB::ZLIB)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
target_link_libraries(vxrunner PUBLIC PkgConfig::JSONC)
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
target_link_libraries(vxrunner PUBLIC PkgConfig::LIBCRYPTO)
# TLS of the secure WebSocket client.
pkg_check_modules(LIBSSL REQUIRED IMPORTED_TARGET libssl)
target_link_libraries(vxrunner PUBLIC PkgConfig::LIBSSL)
# SDL: the window, its OpenGL context and the GL loader. No GL library is linked: every GL entry
# is fetched from the context (gfx/gl_api).
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(vxrunner PUBLIC PkgConfig::SDL2)
# Image codecs.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
find_package(BZip2 REQUIRED)
target_link_libraries(vxrunner PUBLIC PNG::PNG JPEG::JPEG GIF::GIF BZip2::BZip2)
# Zip archives.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
target_link_libraries(vxrunner PUBLIC PkgConfig::LIBZIP)
# Fonts rasterised at run time, and the build-time generator of the built-in fonts.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
target_link_libraries(vxrunner PUBLIC PkgConfig::FREETYPE)
# HTTP and HTTPS transfers of the http_* built-ins and the test-run download.
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(vxrunner PUBLIC PkgConfig::LIBCURL)
# Ogg Vorbis: the integer decoder with libogg.
pkg_check_modules(VORBISIDEC REQUIRED IMPORTED_TARGET vorbisidec ogg)
target_link_libraries(vxrunner PUBLIC PkgConfig::VORBISIDEC)
# The rigid-body engine of the physics world.
find_library(BOX2D_LIBRARY box2d REQUIRED)
target_link_libraries(vxrunner PUBLIC ${BOX2D_LIBRARY})
# The debug overlay's windows.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
target_link_libraries(vxrunner PUBLIC PkgConfig::IMGUI)
# Video playback: a playbin whose pictures go to an app sink and whose sound plays through the
# framework's own sink.
pkg_check_modules(GSTREAMER REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-app-1.0 gstreamer-video-1.0)
target_link_libraries(vxrunner PUBLIC PkgConfig::GSTREAMER)
# The legacy sound interface's music: MP3 decoding and MIDI rendered with a General MIDI font.
pkg_check_modules(LEGACYSOUND REQUIRED IMPORTED_TARGET libmpg123 fluidsynth)
target_link_libraries(vxrunner PUBLIC PkgConfig::LEGACYSOUND)
