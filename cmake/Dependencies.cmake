# Every dependency is a Debian package installed by tools/setup.sh.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(TN_CODECS REQUIRED IMPORTED_TARGET
  libpng libjpeg flac vorbis vorbisfile vorbisenc ogg zlib libcurl freetype2 alsa)
pkg_check_modules(TN_FFTW REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(TN_LUA REQUIRED IMPORTED_TARGET lua5.2-c++)
pkg_check_modules(TN_EXPAT REQUIRED IMPORTED_TARGET expat)
pkg_check_modules(TN_X11 REQUIRED IMPORTED_TARGET x11 xext xinerama xrandr xcursor)

find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
