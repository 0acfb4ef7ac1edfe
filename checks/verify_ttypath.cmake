# verify_ttypath: the controlling terminal lookup against the C library's
# ttyname.  Without a terminal (as in CI) it reports "OK (none)".
vesk_add_check(verify_ttypath LIBS vesk::tty vesk::util)
