# What the five check programs share: the name they report under, and
# that output they could not write is a failure.
vesk_add_test(programs_test vesk::util)
vesk_test_programs(programs_test
  verify_logjson verify_execblock verify_ttypath verify_ifaddrs verify_hexpair)
target_compile_definitions(programs_test PRIVATE
  PROGRAMS_NOEXEC_LIB="$<TARGET_FILE:vesk_noexec>")
add_dependencies(programs_test vesk_noexec)
