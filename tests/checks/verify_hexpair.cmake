# SPDX-License-Identifier: MIT
# verify_hexpair over all its cases, as the checks run it; and as a program
# under test, with its checks linked to broken decoders, to see how it
# reports one failure and how it reports more failures than an exit status
# can hold.
vesk_add_check_run(check.verify_hexpair COMMAND verify_hexpair)

if(VESK_BUILD_TESTS)
  foreach(variant reject_all wrong_once)
    add_executable(verify_hexpair_${variant} hexchar_${variant}.cpp)
    target_link_libraries(verify_hexpair_${variant} PRIVATE verify_hexpair_checks)
  endforeach()
  vesk_add_test(verify_hexpair_test vesk::util)
  vesk_test_programs(verify_hexpair_test
    verify_hexpair verify_hexpair_reject_all verify_hexpair_wrong_once)
endif()
