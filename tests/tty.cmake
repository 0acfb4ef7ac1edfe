# The controlling terminal lookup and verify_ttypath, on real pseudo-terminals.
vesk_add_test(tty_test vesk::tty vesk::util)
target_compile_definitions(tty_test PRIVATE VESK_VERIFY_TTYPATH="$<TARGET_FILE:verify_ttypath>")
add_dependencies(tty_test verify_ttypath)
