# SPDX-License-Identifier: MIT
# The controlling terminal lookup next to the C library's ttyname, and a
# full directory scan.
vesk_add_bench(tty_bench vesk::tty vesk::util)
