# Tests of the picture files: loader, saver, file dialog and the File commands.
lumivex_test(tst_pictureloader tst_pictureloader.cpp LIBS lumivex_files)
lumivex_test(tst_colourprofile tst_colourprofile.cpp
  LIBS lumivex_files PkgConfig::LCMS2 PkgConfig::LIBJPEG PkgConfig::ZLIB)
lumivex_test(tst_picturesaver tst_picturesaver.cpp LIBS lumivex_files)
lumivex_test(tst_commondialog tst_commondialog.cpp LIBS lumivex_picture)
lumivex_test(tst_filedialogpresenter tst_filedialogpresenter.cpp whenshown.h LIBS lumivex_ui)
lumivex_test(tst_filecommands tst_filecommands.cpp LIBS lumivex_picture)
