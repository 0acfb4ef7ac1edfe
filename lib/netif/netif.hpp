// SPDX-License-Identifier: MIT
// The part of the interface listing that works on an address list already
// in hand, so that records the kernel will not produce can be tried too.
#pragma once

#include <ifaddrs.h>

namespace vesk::netif {

// Counts the records of list that qualify (address and netmask present, up,
// not loopback, IPv4 or IPv6), then stores their "addr/mask" texts, one
// space apart, in *addrinfo (malloc'd; the caller frees it).  Unusable
// addresses are counted but not listed.  Returns the count; -1 when the text
// cannot be allocated or would overflow.  *addrinfo is set only when the
// result is above 0.  It carries the name of the C entry point so that its
// debug lines name the operation callers know.
int get_net_ifs(const ifaddrs *list, char **addrinfo) noexcept;

} // namespace vesk::netif
