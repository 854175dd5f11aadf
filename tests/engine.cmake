# Tests of the colour effects, the drawing surfaces, the display scaler and the
# working picture.
lumivex_test(tst_colour tst_colour.cpp LIBS lumivex_effects)
lumivex_test(tst_kernels tst_kernels.cpp LIBS lumivex_effects)
lumivex_test(tst_surfaces tst_surfaces.cpp canvas.h surfacelog.h LIBS lumivex_pixels)
lumivex_test(tst_qrgb tst_qrgb.cpp LIBS lumivex_pixels Qt6::Gui)
lumivex_test(tst_shakeblit tst_shakeblit.cpp canvas.h surfacelog.h LIBS lumivex_picture)
lumivex_test(tst_picturebox tst_picturebox.cpp surfacelog.h LIBS lumivex_picture)
lumivex_test(tst_passes tst_passes.cpp surfacelog.h LIBS lumivex_picture)
lumivex_test(tst_undo tst_undo.cpp LIBS lumivex_picture)
lumivex_test(tst_areascale tst_areascale.cpp LIBS lumivex_view)
