# Tests of the colour arithmetic and of each effect's row kernel against its
# colour function.
lumivex_test(tst_colour tst_colour.cpp LIBS lumivex_effects)
lumivex_test(tst_kernels tst_kernels.cpp LIBS lumivex_effects)
