# Tests of the working picture: the picture box, the passes (the vibration's
# among them), the undo copy, the file-dialog control and the File commands.
lumivex_test(tst_picturebox tst_picturebox.cpp surfacelog.h LIBS lumivex_picture)
lumivex_test(tst_passes tst_passes.cpp surfacelog.h LIBS lumivex_picture)
lumivex_test(tst_shakeblit tst_shakeblit.cpp canvas.h surfacelog.h LIBS lumivex_picture)
lumivex_test(tst_undo tst_undo.cpp LIBS lumivex_picture)
lumivex_test(tst_commondialog tst_commondialog.cpp LIBS lumivex_picture)
lumivex_test(tst_filecommands tst_filecommands.cpp heiffixtures.h LIBS lumivex_picture PkgConfig::LIBHEIF)
