# The policy module: the hex pair decoder, its debug glue, and verify_hexpair
# run as a program.  Two variants of the program are built against broken
# decoders, to see how it reports one failure and how it reports more
# failures than an exit status can hold.
vesk_add_test(policy_test vesk::policy vesk::util)

foreach(variant reject_all wrong_once)
  add_executable(verify_hexpair_${variant}
    ${PROJECT_SOURCE_DIR}/checks/verify_hexpair.cpp hexchar_${variant}.cpp)
  target_link_libraries(verify_hexpair_${variant} PRIVATE vesk::util)
endforeach()

vesk_add_test(verify_hexpair_test vesk::util)
add_dependencies(verify_hexpair_test
  verify_hexpair verify_hexpair_reject_all verify_hexpair_wrong_once)
set(hexpair_emulator "")
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND hexpair_emulator "\"${word}\", ")
  endforeach()
endif()
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/verify_hexpair_paths.h
  CONTENT "// Generated: the programs under test and the emulator that runs them.
#define VERIFY_HEXPAIR \"$<TARGET_FILE:verify_hexpair>\"
#define VERIFY_HEXPAIR_REJECT_ALL \"$<TARGET_FILE:verify_hexpair_reject_all>\"
#define VERIFY_HEXPAIR_WRONG_ONCE \"$<TARGET_FILE:verify_hexpair_wrong_once>\"
#define HEXPAIR_EMULATOR ${hexpair_emulator}
")
target_include_directories(verify_hexpair_test PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
