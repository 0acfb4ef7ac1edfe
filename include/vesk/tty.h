/* SPDX-License-Identifier: MIT */
/*
 * Controlling terminal lookup through /proc and the devsearch directories.
 * Results go to the caller's buffer; nothing is allocated.
 */
#ifndef VESK_TTY_H
#define VESK_TTY_H

#include <stddef.h>
#include <sys/types.h>

#include <vesk/messages.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Path of the calling process's controlling terminal, found from the device
 * number in /proc/self/stat by vesk_ttyname_dev_v1, in name (namelen bytes).
 * Returns name, errno untouched; or null with errno set: ENOENT when there is
 * no controlling terminal or no device of its number is found, ERANGE when
 * one is found but its path does not fit namelen. */
VESK_API char *get_process_ttyname(char *name, size_t namelen) VESK_NOEXCEPT
    VESK_NAME(get_process_ttyname);
/* Path of the character device rdev in name: /dev/console, then each entry
 * of the devsearch path in order ("/dev/pts" by the name its minor number
 * gives, any other entry by vesk_ttyname_scan).  Returns name, errno
 * untouched; or null with errno set: ERANGE when a match did not fit
 * namelen, otherwise the reason the last step that gave one gave (ENOMEM
 * ends the search), or ENOENT when none did: an errno the caller left is
 * never taken for the lookup's. */
VESK_API char *vesk_ttyname_dev_v1(dev_t rdev, char *name, size_t namelen) VESK_NOEXCEPT;
/* Scans dir for an entry that is, or links to, the character device rdev and
 * stores the entry's own path in name.  Hidden entries, non-devices and
 * /dev/stdin, /dev/stdout, /dev/stderr are passed over; a world-writable dir
 * is refused (ENOENT).  Returns name, or null with errno from opendir, or
 * ENOENT, or ERANGE when the match did not fit namelen. */
VESK_API char *vesk_ttyname_scan(const char *dir, dev_t rdev, char *name,
                                 size_t namelen) VESK_NOEXCEPT;
/* devname copied into buf when it is (or links to) the character device
 * rdev; otherwise null, with errno ERANGE when it matched but did not fit
 * buflen. */
VESK_API char *vesk_dev_check(dev_t rdev, const char *devname, char *buf,
                              size_t buflen) VESK_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* VESK_TTY_H */
