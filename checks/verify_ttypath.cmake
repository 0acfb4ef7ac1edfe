# verify_ttypath: the controlling terminal lookup against the C library's
# ttyname.  Without a terminal (as in CI) it reports "OK (none)".  Under
# user-mode emulation the lookup cannot see the terminal, so a run from a
# terminal would report a failure of the emulator, not of the lookup.
vesk_add_check(verify_ttypath LIBS vesk::tty vesk::util
  EMULATION_SKIP "the emulator's /proc/self/stat has no terminal field")

# With a terminal: pty_run gives the program a fresh pseudo-terminal as its
# controlling terminal and standard input, and names it, so the OK line
# must carry that very name; "OK (none)" or another name fails.  Then the
# same in a private /dev where the terminal's /dev/pts name is gone, so the
# lookup must find it by scanning, past names it must never report (see
# support/hidden_pts.sh).  Both skip, with the reason, where no
# pseudo-terminal or mount namespace can be had.
add_executable(pty_run support/pty_run.cpp)
set(tty_emulation_skip "the emulator's /proc/self/stat has no terminal field")
vesk_add_expect_check(check.verify_ttypath.pty_controlling_terminal
  COMMAND pty_run $<TARGET_FILE:verify_ttypath>
  TERMINAL SKIP_STATUS 77
  STATUS 0
  STDOUT "verify_ttypath: OK (@TERMINAL@)\n"
  EMULATION_SKIP "${tty_emulation_skip}")
vesk_add_expect_check(check.verify_ttypath.pty_found_by_scan
  COMMAND pty_run sh ${CMAKE_CURRENT_SOURCE_DIR}/support/hidden_pts.sh
          $<TARGET_FILE:verify_ttypath>
  TERMINAL SKIP_STATUS 77
  STATUS 0
  STDOUT "verify_ttypath: OK (/dev/ttycheck)\n"
  EMULATION_SKIP "${tty_emulation_skip}")
