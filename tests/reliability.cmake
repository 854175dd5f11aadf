# Reliability: damaged and hostile files, each opened in a child process, and
# pictures too large for memory or claiming to be.
# libjpeg writes its progressive CMYK files.
lumivex_test(tst_hostilefiles tst_hostilefiles.cpp tifffixtures.h LIBS lumivex_picture PkgConfig::LIBJPEG PkgConfig::LIBTIFF)
set_tests_properties(tst_hostilefiles PROPERTIES LABELS heavy TIMEOUT 240)
lumivex_test(tst_hugepictures tst_hugepictures.cpp LIBS lumivex_ui)
set_tests_properties(tst_hugepictures PROPERTIES LABELS heavy TIMEOUT 600)
