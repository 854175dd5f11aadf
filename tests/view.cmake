# Tests of the picture on screen: the display scaler.
lumivex_test(tst_areascale tst_areascale.cpp LIBS lumivex_view)
# The display scaler's footprint geometry on its own.
lumivex_test(tst_areafootprint tst_areafootprint.cpp LIBS lumivex_view)
