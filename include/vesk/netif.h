/* SPDX-License-Identifier: MIT */
/*
 * Address/netmask list of the up, non-loopback network interfaces.
 */
#ifndef VESK_NETIF_H
#define VESK_NETIF_H

#include <vesk/messages.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Counts the usable addresses and stores "addr/mask addr/mask ..." (malloc'd,
 * the caller frees it) in *addrinfo when the count is above 0.  Returns the
 * count, or -1 on failure. */
VESK_API int get_net_ifs(char **addrinfo) VESK_NOEXCEPT VESK_NAME(get_net_ifs);

#ifdef __cplusplus
}
#endif

#endif /* VESK_NETIF_H */
