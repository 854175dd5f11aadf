# The About window and the built-in artwork. The window's sources are built
# into the test itself, so that it needs nothing of the rest of the program.
lumivex_test(tst_aboutwindow tst_aboutwindow.cpp
  ${PROJECT_SOURCE_DIR}/src/ui/about_window.cpp ${PROJECT_SOURCE_DIR}/src/ui/about_window.h
  LIBS Qt6::Widgets lumivex_resources)
target_include_directories(tst_aboutwindow PRIVATE ${PROJECT_SOURCE_DIR}/src)
