/* SPDX-License-Identifier: MIT */
/*
 * Platform layer: C library functions the target has and some hosts lack.
 * Each is declared (and supplied by vesk_util) only where missing.
 */
#ifndef VESK_COMPAT_H
#define VESK_COMPAT_H

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <vesk/config.h>

#ifdef __cplusplus
extern "C" {
#endif

#if !VESK_HAVE_GETPROGNAME
/* The process-wide program name; the empty text until one is set. */
const char *getprogname(void);
#endif
#if !VESK_HAVE_SETPROGNAME
/* Sets the program name to the part of name after its last "/".  name must
 * stay valid for the life of the process; nothing is copied. */
void setprogname(const char *name);
#endif
#if !VESK_HAVE_STRLCPY
/* Copies src into dst of size dsize, always terminating when dsize > 0.
 * Returns strlen(src); a result >= dsize means the copy was cut. */
size_t strlcpy(char *dst, const char *src, size_t dsize);
#endif
#if !VESK_HAVE_STRLCAT
/* Appends src to dst of size dsize, always terminating when there is room.
 * Returns the length of the text it tried to make. */
size_t strlcat(char *dst, const char *src, size_t dsize);
#endif

#ifdef __cplusplus
}
#endif

#endif /* VESK_COMPAT_H */
