# SPDX-License-Identifier: MIT
# verify_execblock against our own blocking library, as the checks run it.
# A sanitizer runtime insists on coming first among the loaded libraries;
# the preloaded library comes before it by design.  (No effect on a build
# without sanitizers.)
set(execblock_environment ENVIRONMENT "ASAN_OPTIONS=verify_asan_link_order=0")
vesk_add_check_run(check.verify_execblock COMMAND verify_execblock $<TARGET_FILE:vesk_noexec>
                   EMULATION_SKIP "${VESK_EMULATION_NO_PRELOAD}")

# The program must also see what is not blocked.  Against a library that
# blocks nothing both attempts really run /bin/true: its two FAIL lines and
# status 2 are expected.
vesk_add_expect_check(check.verify_execblock.nothing_blocked
  COMMAND verify_execblock $<TARGET_FILE:preload_nothing>
  STATUS 2
  STDOUT "verify_execblock: FAIL (execl) [0]\nverify_execblock: FAIL (system) [0]\n"
  EMULATION_SKIP "${VESK_EMULATION_NO_PRELOAD}")
# Against our library on what looks like a kernel without seccomp filters:
# its C-library entry points must block on their own, where the filter
# would otherwise hide a gap in them.
vesk_preload_library(no_seccomp_filters no_seccomp_filters.c)
vesk_add_expect_check(check.verify_execblock.without_seccomp
  COMMAND env LD_PRELOAD=$<TARGET_FILE:no_seccomp_filters>
          $<TARGET_FILE:verify_execblock> $<TARGET_FILE:vesk_noexec>
  STATUS 0
  STDOUT "verify_execblock: OK (execl)\nverify_execblock: OK (system)\n"
  EMULATION_SKIP "${VESK_EMULATION_NO_PRELOAD}")
set_tests_properties(check.verify_execblock check.verify_execblock.nothing_blocked
                     check.verify_execblock.without_seccomp PROPERTIES ${execblock_environment})

if(VESK_BUILD_TESTS)
  # A preloaded library that makes the program's attempts end in chosen
  # ways, so that every kind of report line can be seen.
  vesk_preload_library(preload_fake_status preload_fake_status.c)
  # The program again, built to try a command that does not exist: it must
  # refuse to check rather than take the failed start for a block.
  set(no_true_paths ${CMAKE_CURRENT_BINARY_DIR}/gen/execblock_no_true)
  vesk_paths_header(${no_true_paths} TRUE_COMMAND ${CMAKE_CURRENT_BINARY_DIR}/no-such-dir/true)
  vesk_add_check_program_variant(verify_execblock_no_true verify_execblock PATHS ${no_true_paths})
  vesk_add_test(verify_execblock_test vesk::util)
  vesk_test_programs(verify_execblock_test
    verify_execblock verify_execblock_no_true vesk_noexec preload_nothing preload_fake_status)
  # The command the program tries to start, to hide it in a mount namespace.
  target_include_directories(verify_execblock_test PRIVATE ${VESK_DEFAULT_PATHS_DIR})
endif()
