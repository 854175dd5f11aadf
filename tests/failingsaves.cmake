# Saves that fail on a size limit, a full file system, folder and file rights
# or immutable files, and a save killed half-way: the real window saves in a
# child process, which the test sets up and watches.
add_executable(savechild tools/savechild.cpp)
target_link_libraries(savechild PRIVATE lumivex_ui lumivex_resources)
lumivex_test(tst_failingsaves tst_failingsaves.cpp LIBS lumivex_files)
target_compile_definitions(tst_failingsaves PRIVATE SAVECHILD="$<TARGET_FILE:savechild>")
add_dependencies(tst_failingsaves savechild)
set_tests_properties(tst_failingsaves PROPERTIES TIMEOUT 300)
