# SPDX-License-Identifier: MIT
# The controlling terminal lookup and verify_ttypath, on real pseudo-terminals.
vesk_add_test(tty_test vesk::tty vesk::util)
# The program tests run the built verify_ttypath; in a cross build it runs
# under the same emulator as the tests.
vesk_test_programs(tty_test verify_ttypath)
