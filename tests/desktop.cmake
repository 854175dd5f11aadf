# The program as a desktop program: high-DPI rendering, the installed desktop
# files, the Debian package.

# The main window at 1x and at 2x: one program, run at each scale factor, on
# a 1920 x 1080 screen (960 x 540 at 2x).
lumivex_test(tst_highdpi tst_highdpi.cpp LIBS lumivex_ui lumivex_resources)
set(fullhd_screen "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/screens/fullhd.json")
set_tests_properties(tst_highdpi PROPERTIES ENVIRONMENT "${fullhd_screen};QT_SCALE_FACTOR=1")
add_test(NAME tst_highdpi_2x COMMAND tst_highdpi)
set_tests_properties(tst_highdpi_2x PROPERTIES ENVIRONMENT "${fullhd_screen};QT_SCALE_FACTOR=2")
# At 150 %, the etched rule's fixed length.
add_test(NAME tst_highdpi_150 COMMAND tst_highdpi ruleKeepsItsFixedLength)
set_tests_properties(tst_highdpi_150 PROPERTIES ENVIRONMENT "${fullhd_screen};QT_SCALE_FACTOR=1.5")

# Qt's own words in the desktop's language, the program's own unchanged.
lumivex_test(tst_desktoplanguage tst_desktoplanguage.cpp whenshown.h
             LIBS lumivex_ui lumivex_ui_translations lumivex_resources)

# The installed desktop entry, icons and AppStream metadata, validated.
add_test(NAME desktop_files
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/desktop.sh ${PROJECT_BINARY_DIR} ${PROJECT_VERSION})
set_tests_properties(desktop_files PROPERTIES SKIP_RETURN_CODE 77 LABELS desktop)

# The Debian package built, installed with apt-get, started from /usr/bin and
# removed again. Needs root; slow: run it alone with ctest -L package.
if(XVFB_PROGRAM)
  add_test(NAME package_deb
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package.sh ${PROJECT_BINARY_DIR} ${PROJECT_VERSION})
  set_tests_properties(package_deb PROPERTIES SKIP_RETURN_CODE 77 LABELS package TIMEOUT 900 RUN_SERIAL TRUE)
endif()
