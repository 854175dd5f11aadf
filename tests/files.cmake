# Tests of the picture files: the loader, HEIF and AVIF, colour profiles, the
# saver, and the words of a failure.
lumivex_test(tst_pictureloader tst_pictureloader.cpp heiffixtures.h tifffixtures.h
  LIBS lumivex_files PkgConfig::LIBHEIF PkgConfig::LIBTIFF)
# HEIF and AVIF, their fixtures made with libheif's own encoder.
lumivex_test(tst_heifreader tst_heifreader.cpp heiffixtures.h LIBS lumivex_files PkgConfig::LIBHEIF PkgConfig::LCMS2)
lumivex_test(tst_colourprofile tst_colourprofile.cpp tifffixtures.h
  LIBS lumivex_files lumivex_colour PkgConfig::LCMS2 PkgConfig::LIBJPEG PkgConfig::LIBTIFF PkgConfig::ZLIB)
# BMP files of bit fields, scaled to 8 bits.
lumivex_test(tst_bmpbitfields tst_bmpbitfields.cpp LIBS lumivex_files)
# Variants of the formats opened that their decoders cannot read.
lumivex_test(tst_unreadablevariants tst_unreadablevariants.cpp tifffixtures.h
  LIBS lumivex_files PkgConfig::LIBTIFF)
# The one reader of TIFF directories, over files written byte by byte.
lumivex_test(tst_tiffdirectory tst_tiffdirectory.cpp LIBS lumivex_files)
lumivex_test(tst_picturesaver tst_picturesaver.cpp LIBS lumivex_files)
# The words of a failed Open or save, and the kind each real cause is told as.
lumivex_test(tst_filefailures tst_filefailures.cpp LIBS lumivex_files)
# Pictures from public test suites (data/public, with their SOURCES) against
# references decoded by each format's own library, colours by LittleCMS.
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(LIBWEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(GIFLIB REQUIRED IMPORTED_TARGET libgif)
lumivex_test(tst_publicpictures tst_publicpictures.cpp publicreference.cpp publicreference.h
  LIBS lumivex_files PkgConfig::LIBHEIF PkgConfig::LCMS2 PkgConfig::LIBJPEG
  PkgConfig::LIBPNG PkgConfig::LIBTIFF PkgConfig::LIBWEBP PkgConfig::GIFLIB)
target_compile_definitions(tst_publicpictures PRIVATE
  LUMIVEX_PUBLIC_PICTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data/public")
# The fast PNG writer of copied pictures, read back by libpng and zlib.
lumivex_test(tst_pngwriter tst_pngwriter.cpp LIBS lumivex_files PkgConfig::LIBPNG PkgConfig::ZLIB)
# Tiled TIFFs, their fixtures written with libtiff.
lumivex_test(tst_tiledtiff tst_tiledtiff.cpp LIBS lumivex_files PkgConfig::LIBTIFF)
# HDR pictures, PQ and HLG, tone-mapped, against a reference written from
# the standards' numbers.
lumivex_test(tst_hdrpictures tst_hdrpictures.cpp heiffixtures.h LIBS lumivex_files PkgConfig::LIBHEIF PkgConfig::ZLIB)
target_compile_definitions(tst_hdrpictures PRIVATE
  LUMIVEX_PUBLIC_PICTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data/public")
