# Tests of the ground: the drawing surfaces, the conversion to Qt's pixel
# and work in bands of rows.
lumivex_test(tst_surfaces tst_surfaces.cpp canvas.h surfacelog.h LIBS lumivex_pixels)
lumivex_test(tst_qrgb tst_qrgb.cpp LIBS lumivex_pixels Qt6::Gui)
lumivex_test(tst_parallelbands tst_parallelbands.cpp LIBS lumivex_pixels)
