# verify_ttypath: the controlling terminal lookup against the C library's
# ttyname.  Without a terminal (as in CI) it reports "OK (none)".  Under
# user-mode emulation the lookup cannot see the terminal, so a run from a
# terminal would report a failure of the emulator, not of the lookup.
vesk_add_check(verify_ttypath LIBS vesk::tty vesk::util
  EMULATION_SKIP "the emulator's /proc/self/stat has no terminal field")
