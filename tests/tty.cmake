# The controlling terminal lookup and verify_ttypath, on real pseudo-terminals.
vesk_add_test(tty_test vesk::tty vesk::util)
# The program tests run the built verify_ttypath; in a cross build it runs
# under the same emulator as the tests.
add_dependencies(tty_test verify_ttypath)
set(verify_ttypath_argv "")
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND verify_ttypath_argv "\"${word}\", ")
  endforeach()
endif()
string(APPEND verify_ttypath_argv "\"$<TARGET_FILE:verify_ttypath>\"")
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/verify_ttypath_argv.h
  CONTENT "// Generated: the command that runs verify_ttypath.\n#define VERIFY_TTYPATH_ARGV ${verify_ttypath_argv}\n")
target_include_directories(tty_test PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
