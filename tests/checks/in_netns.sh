#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command in a private network namespace holding known interfaces:
#
#   in_netns.sh <command> [<argument>...]
#
# The namespace has no name, so it and its interfaces vanish when the
# command ends, however it ends.  Only documentation addresses are used, and
# the veth peers stay down, so nothing is ever sent.  The interfaces:
#
#   lo  up    127.0.0.1/8, ::1/128 (loopback: never listed)
#   va  up    192.0.2.1/24, 192.0.2.9/24 (secondary), 2001:db8::1/64
#   vb  down  203.0.113.5/24, 2001:db8:9::1/64 (down: never listed)
#   vc  up    198.51.100.7/25, 255.255.255.255/32 (counted, never listed),
#             2001:db8:1::5/48
#   vd  down  no address
#
# addrgenmode none before any link comes up, so no link-local address
# appears.  The interface list gives every IPv4 address, then every IPv6
# one, each family in the kernel's order (by interface, primary before
# secondary).
#
# Where a namespace with these interfaces cannot be made, it says
# "SKIP: <reason>" on standard error and exits with 77.
skip() {
    echo "SKIP: $*" >&2
    exit 77
}

if [ "$1" = "--inside" ]; then
    shift
    ip link add va type veth peer name vb 2>/dev/null ||
        skip "cannot create veth interfaces in a network namespace"
    set -e
    ip link add vc type veth peer name vd
    for link in va vb vc vd; do
        ip link set "$link" addrgenmode none
    done
    ip link set lo up
    ip addr add 192.0.2.1/24 dev va
    ip addr add 192.0.2.9/24 dev va
    ip addr add 2001:db8::1/64 dev va nodad
    ip addr add 203.0.113.5/24 dev vb
    ip addr add 2001:db8:9::1/64 dev vb nodad
    ip addr add 198.51.100.7/25 dev vc
    ip addr add 255.255.255.255/32 dev vc
    ip addr add 2001:db8:1::5/48 dev vc nodad
    ip link set va up
    ip link set vc up
    set +e
    exec "$@"
fi

[ "$(id -u)" = 0 ] || skip "needs root to make a network namespace"
command -v ip >/dev/null 2>&1 || skip "iproute2's ip command is not installed"
command -v unshare >/dev/null 2>&1 || skip "util-linux's unshare is not installed"
[ -d /proc/sys/net/ipv6 ] || skip "this kernel has no IPv6"
why=$(unshare -n true 2>&1) ||
    skip "network namespaces are not permitted here ($why)"
exec unshare -n sh "$0" --inside "$@"
