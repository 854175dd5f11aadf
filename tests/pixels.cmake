# Tests of the ground: the drawing surfaces and the conversion to Qt's pixel.
lumivex_test(tst_surfaces tst_surfaces.cpp canvas.h surfacelog.h LIBS lumivex_pixels)
lumivex_test(tst_qrgb tst_qrgb.cpp LIBS lumivex_pixels Qt6::Gui)
