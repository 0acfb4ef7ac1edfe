#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command, whose standard input is its controlling terminal, in a
# private mount namespace where /dev is a fresh directory and the terminal's
# usual name under /dev/pts is gone, so that finding it takes a scan:
#
#   hidden_pts.sh <command> [<argument>...]
#
# The new /dev holds the terminal under one name a lookup may report,
# /dev/ttycheck, and names it must pass over:
#   /dev/.tty-a, /dev/.tty-b   the terminal, hidden names
#   /dev/stdin, /dev/stdout, /dev/stderr
#                              links to the terminal on standard input
#   /dev/zcons/tty             the terminal, in a world-writable directory
#   /dev/vt/tty0               another device
# Entries are made both before and after /dev/ttycheck, so that some of the
# names to pass over come before it whichever order the directory lists
# them in.  The names are bind mounts of the terminal's own node, so the
# C library's ttyname, which also compares inode numbers, finds it too.
#
# Where this cannot be set up, it says "SKIP: <reason>" on standard error
# and exits with 77.
skip() {
    echo "SKIP: $*" >&2
    exit 77
}

# Makes a device node at $1 and mounts the terminal (descriptor 3) over it,
# so a directory listing shows a character device.
terminal_at() {
    mknod "$1" c 1 3 && mount --no-canonicalize --bind /proc/self/fd/3 "$1" ||
        skip "cannot bind-mount the terminal at $1"
}

if [ "$1" = "--inside" ]; then
    shift
    # Opened again inside the namespace: a bind mount takes its source
    # from this namespace's mounts.
    terminal=$(readlink /proc/self/fd/0)
    case "$terminal" in
        /dev/*) ;;
        *) echo "hidden_pts.sh: standard input is no terminal ($terminal)" >&2; exit 1 ;;
    esac
    exec 3<"$terminal" || skip "cannot open $terminal"
    mount -t tmpfs -o mode=755 vesk-check /dev || skip "cannot mount a tmpfs on /dev"
    terminal_at /dev/.tty-a
    ln -s /proc/self/fd/0 /dev/stdin
    mkdir -m 755 /dev/vt && mknod /dev/vt/tty0 c 1 3 || skip "cannot make device nodes"
    mkdir /dev/zcons && chmod 777 /dev/zcons
    terminal_at /dev/zcons/tty
    terminal_at /dev/ttycheck
    ln -s /proc/self/fd/0 /dev/stdout
    ln -s /proc/self/fd/0 /dev/stderr
    terminal_at /dev/.tty-b
    exec 3<&-
    exec "$@"
fi

[ "$(id -u)" = 0 ] || skip "needs root to make a mount namespace"
command -v unshare >/dev/null 2>&1 || skip "util-linux's unshare is not installed"
why=$(unshare -m true 2>&1) || skip "mount namespaces are not permitted here ($why)"
exec unshare -m sh "$0" --inside "$@"
