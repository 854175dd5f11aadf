# Tests of the picture on screen: the display scaler.
lumivex_test(tst_areascale tst_areascale.cpp LIBS lumivex_view)
