# SPDX-License-Identifier: MIT
vesk_add_test(netif_test vesk::netif vesk::util)
# The program tests run the built verify_ifaddrs inside the namespaces the
# tests make; in a cross build it runs under the same emulator as the tests.
vesk_test_programs(netif_test verify_ifaddrs)
