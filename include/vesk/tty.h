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

/* Path of the calling process's controlling terminal in name, or null with
 * errno set (ENOENT when there is none). */
char *get_process_ttyname(char *name, size_t namelen) VESK_NOEXCEPT;
/* Path of the character device rdev in name, or null. */
char *vesk_ttyname_dev_v1(dev_t rdev, char *name, size_t namelen) VESK_NOEXCEPT;
/* Scans dir for the character device rdev; result in name, or null. */
char *vesk_ttyname_scan(const char *dir, dev_t rdev, char *name, size_t namelen) VESK_NOEXCEPT;
/* devname copied into buf when it is the character device rdev, or null. */
char *vesk_dev_check(dev_t rdev, const char *devname, char *buf, size_t buflen) VESK_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* VESK_TTY_H */
