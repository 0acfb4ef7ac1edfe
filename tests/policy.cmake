# SPDX-License-Identifier: MIT
# The policy module: the hex pair decoder, its debug glue, and verify_hexpair
# run as a program.  Two variants of the program are built against broken
# decoders, to see how it reports one failure and how it reports more
# failures than an exit status can hold.
vesk_add_test(policy_test vesk::policy vesk::util)

foreach(variant reject_all wrong_once)
  add_executable(verify_hexpair_${variant}
    ${PROJECT_SOURCE_DIR}/checks/verify_hexpair.cpp hexchar_${variant}.cpp)
  target_link_libraries(verify_hexpair_${variant} PRIVATE vesk_check_program vesk::util)
endforeach()

vesk_add_test(verify_hexpair_test vesk::util)
vesk_test_programs(verify_hexpair_test
  verify_hexpair verify_hexpair_reject_all verify_hexpair_wrong_once)
