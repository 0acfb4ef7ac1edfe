# SPDX-License-Identifier: MIT
# verify_execblock against our own blocking library.  The program is linked
# dynamically against the C library so that the dynamic loader honours
# LD_PRELOAD when it runs itself again.
vesk_add_check(verify_execblock
  LIBS vesk::exec vesk::util
  ARGS $<TARGET_FILE:vesk_noexec>
  EMULATION_SKIP "runs itself again with a target library preloaded")
add_dependencies(verify_execblock vesk_noexec)
# The command it tries to start is a build setting (VESK_TRUE_COMMAND).
target_include_directories(verify_execblock PRIVATE ${VESK_DEFAULT_PATHS_DIR})
# A sanitizer runtime insists on coming first among the loaded libraries;
# the preloaded library comes before it by design.  (No effect on a build
# without sanitizers.)
set_tests_properties(check.verify_execblock PROPERTIES
  ENVIRONMENT "ASAN_OPTIONS=verify_asan_link_order=0")

# The program must also see what is not blocked.  Against a library that
# blocks nothing (the test suite's, built here too) both attempts really run
# /bin/true: its two FAIL lines and status 2 are expected.
add_library(check_preload_nothing MODULE ${PROJECT_SOURCE_DIR}/tests/preload_nothing.c)
# Against our library on what looks like a kernel without seccomp filters:
# its C-library entry points must block on their own, where the filter
# would otherwise hide a gap in them.
add_library(check_no_seccomp_filters MODULE support/no_seccomp_filters.c)
foreach(lib check_preload_nothing check_no_seccomp_filters)
  set_target_properties(${lib} PROPERTIES PREFIX "")
  # Loaded ahead of everything, so without a sanitizer runtime of its own.
  target_compile_options(${lib} PRIVATE -fno-sanitize=all)
  target_link_options(${lib} PRIVATE -fno-sanitize=all)
endforeach()
set(execblock_emulation_skip "runs itself again with a target library preloaded")
vesk_add_expect_check(check.verify_execblock.nothing_blocked
  COMMAND verify_execblock $<TARGET_FILE:check_preload_nothing>
  STATUS 2
  STDOUT "verify_execblock: FAIL (execl) [0]\nverify_execblock: FAIL (system) [0]\n"
  EMULATION_SKIP "${execblock_emulation_skip}")
vesk_add_expect_check(check.verify_execblock.without_seccomp
  COMMAND env LD_PRELOAD=$<TARGET_FILE:check_no_seccomp_filters>
          $<TARGET_FILE:verify_execblock> $<TARGET_FILE:vesk_noexec>
  STATUS 0
  STDOUT "verify_execblock: OK (execl)\nverify_execblock: OK (system)\n"
  EMULATION_SKIP "${execblock_emulation_skip}")
foreach(t check.verify_execblock.nothing_blocked check.verify_execblock.without_seccomp)
  if(TEST ${t})
    set_tests_properties(${t} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=verify_asan_link_order=0")
  endif()
endforeach()
