# Tests of the effect commands and the windows.
lumivex_test(tst_commands tst_commands.cpp LIBS lumivex_ui)
lumivex_test(tst_mainwindow tst_mainwindow.cpp LIBS lumivex_ui lumivex_resources)
include(app_about.cmake OPTIONAL)
