# SPDX-License-Identifier: MIT
# verify_ifaddrs lists whatever this machine has, and nothing can say what
# that should be; with no address to format (only the loopback up, say)
# nothing was compared, and the check is reported as skipped, with the
# reason (check_run.cmake).  In a private network namespace the interfaces
# are known (in_netns.sh), so the line is compared whole: IPv4 then IPv6 in
# the kernel's order, loopback and the down interface left out, an
# unusable address counted but not listed.  Skips, with the reason, where
# such a namespace cannot be made.
vesk_add_check_run(check.verify_ifaddrs COMMAND verify_ifaddrs)
vesk_add_expect_check(check.verify_ifaddrs.netns_known_addresses
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/in_netns.sh
          ${VESK_EMULATOR} $<TARGET_FILE:verify_ifaddrs>
  SKIP_STATUS 77
  STATUS 0
  STDERR "verify_ifaddrs: OK: (6 interfaces, 192.0.2.1/255.255.255.0 192.0.2.9/255.255.255.0 198.51.100.7/255.255.255.128 2001:db8::1/ffff:ffff:ffff:ffff:: 2001:db8:1::5/ffff:ffff:ffff::)\n")
