# SPDX-License-Identifier: MIT
# What the five check programs share: the name they report under, and
# that output they could not write is a failure.
vesk_add_test(programs_test vesk::util)
vesk_test_programs(programs_test
  verify_logjson verify_execblock verify_ttypath verify_ifaddrs verify_hexpair vesk_noexec)

# The runner those tests (and every other test that starts a program) use.
vesk_add_test(runner_test vesk::util)
