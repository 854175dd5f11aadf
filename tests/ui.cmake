# Tests of the ui: the effect commands, the window fitting, the main window,
# the file dialog's presenter, the About window, and the real window.
lumivex_test(tst_commands tst_commands.cpp LIBS lumivex_ui)
lumivex_test(tst_windowfit tst_windowfit.cpp LIBS lumivex_ui)
# The main window on a 1920 x 1080 screen with a 1366 x 768 one to its right.
lumivex_test(tst_mainwindow tst_mainwindow.cpp LIBS lumivex_ui lumivex_resources)
set_tests_properties(tst_mainwindow PROPERTIES ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/screens/fullhd-and-laptop.json")
# The picture pasted, copied and dragged out, through the offscreen clipboard.
lumivex_test(tst_transfer tst_transfer.cpp LIBS lumivex_ui lumivex_resources PkgConfig::LIBHEIF)
# A read off the window's thread: its worker, the input held, the indicator;
# then the main window while a picture file is read so.
lumivex_test(tst_backgroundread tst_backgroundread.cpp LIBS lumivex_ui)
lumivex_test(tst_liveread tst_liveread.cpp LIBS lumivex_ui lumivex_resources)
set_tests_properties(tst_liveread PROPERTIES ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/screens/fullhd-and-laptop.json")
lumivex_test(tst_filedialogpresenter tst_filedialogpresenter.cpp whenshown.h LIBS lumivex_ui)
# The About window and the built-in artwork, without the rest of the program.
lumivex_test(tst_aboutwindow tst_aboutwindow.cpp LIBS lumivex_ui_about lumivex_resources)

# The real program in a real window, on a virtual display with a window manager.
add_executable(pictool tools/pictool.cpp)
target_link_libraries(pictool PRIVATE lumivex_files lumivex_effects)
# Asks a window whether its program answers, as the desktop does.
pkg_check_modules(XCB IMPORTED_TARGET xcb)
if(XCB_FOUND)
  add_executable(wmping tools/wmping.cpp)
  target_link_libraries(wmping PRIVATE PkgConfig::XCB)
endif()
# A laptop's screen and a desktop's, each smaller than a photo.
if(XVFB_PROGRAM)
  foreach(screen 1366x768 1920x1080)
    add_test(NAME realwindow_${screen}
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-xvfb ${CMAKE_CURRENT_SOURCE_DIR}/realwindow.sh
                     $<TARGET_FILE:lumivex> $<TARGET_FILE:pictool>)
    set_tests_properties(realwindow_${screen} PROPERTIES ENVIRONMENT "LUMIVEX_SCREEN=${screen}" TIMEOUT 180
                                                         RUN_SERIAL TRUE)
  endforeach()
  # The clipboard with another program: a PNG pasted, the picture copied.
  add_test(NAME clipboard_1366x768
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-xvfb ${CMAKE_CURRENT_SOURCE_DIR}/clipboard.sh
                   $<TARGET_FILE:lumivex> $<TARGET_FILE:pictool>)
  set_tests_properties(clipboard_1366x768 PROPERTIES ENVIRONMENT "LUMIVEX_SCREEN=1366x768" TIMEOUT 180
                                                     RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
  # The window alive while a large picture is read, on a laptop's screen.
  if(TARGET wmping)
    add_test(NAME liveread_1366x768
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-xvfb ${CMAKE_CURRENT_SOURCE_DIR}/liveread.sh
                     $<TARGET_FILE:lumivex> $<TARGET_FILE:pictool> $<TARGET_FILE:wmping>)
    set_tests_properties(liveread_1366x768 PROPERTIES ENVIRONMENT "LUMIVEX_SCREEN=1366x768" TIMEOUT 180
                                                      RUN_SERIAL TRUE)
  endif()
endif()
