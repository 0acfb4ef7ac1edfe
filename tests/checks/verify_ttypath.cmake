# SPDX-License-Identifier: MIT
# verify_ttypath: the controlling terminal lookup against the C library's
# ttyname, on the terminal the checks were started from.  Without one (as in
# CI) it reports "OK (none)", and where the C library finds no name for it
# "SKIP (...)": nothing was compared, and the check is reported as skipped,
# with the reason (check_run.cmake).  Under
# user-mode emulation the lookup cannot see the terminal, so a run from a
# terminal would report a failure of the emulator, not of the lookup.
vesk_add_check_run(check.verify_ttypath COMMAND verify_ttypath
                   EMULATION_SKIP "${VESK_EMULATION_NO_TERMINAL}")

# With a terminal: pty_run gives the program a fresh pseudo-terminal as its
# controlling terminal and standard input, and names it, so the OK line
# must carry that very name; "OK (none)" or another name fails.  Then the
# same in a private /dev where the terminal's /dev/pts name is gone, so the
# lookup must find it by scanning, past names it must never report (see
# hidden_pts.sh).  These runs skip, with the reason, where no
# pseudo-terminal or mount namespace can be had.
vesk_add_expect_check(check.verify_ttypath.pty_controlling_terminal
  COMMAND pty_run $<TARGET_FILE:verify_ttypath>
  TERMINAL SKIP_STATUS 77
  STATUS 0
  STDOUT "verify_ttypath: OK (@TERMINAL@)\n"
  EMULATION_SKIP "${VESK_EMULATION_NO_TERMINAL}")
vesk_add_expect_check(check.verify_ttypath.pty_found_by_scan
  COMMAND pty_run sh ${CMAKE_CURRENT_SOURCE_DIR}/hidden_pts.sh
          $<TARGET_FILE:verify_ttypath>
  TERMINAL SKIP_STATUS 77
  STATUS 0
  STDOUT "verify_ttypath: OK (/dev/ttycheck)\n"
  EMULATION_SKIP "${VESK_EMULATION_NO_TERMINAL}")
# Once more started under a name holding ")" and blanks, which the kernel
# puts in the status line before the terminal's field: fields must be
# counted from the last ")".  The name also heads the output line.
set(tty_odd_name "tty) 1 2 3 4 (")
set(tty_odd_path "${CMAKE_CURRENT_BINARY_DIR}/${tty_odd_name}")
add_custom_command(OUTPUT ${tty_odd_path}
  COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:verify_ttypath> ${tty_odd_path}
  DEPENDS verify_ttypath
  VERBATIM)
add_custom_target(verify_ttypath_odd_name ALL DEPENDS ${tty_odd_path})
vesk_add_expect_check(check.verify_ttypath.pty_odd_command_name
  COMMAND pty_run "${tty_odd_path}"
  TERMINAL SKIP_STATUS 77
  STATUS 0
  STDOUT "${tty_odd_name}: OK (@TERMINAL@)\n"
  EMULATION_SKIP "${VESK_EMULATION_NO_TERMINAL}")
