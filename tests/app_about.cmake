# The About window and the built-in artwork, without the rest of the program.
lumivex_test(tst_aboutwindow tst_aboutwindow.cpp LIBS lumivex_ui_about lumivex_resources)
