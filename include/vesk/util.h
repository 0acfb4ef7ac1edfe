/* SPDX-License-Identifier: MIT */
/*
 * Small utilities: bounded number conversion, guarded array allocation, the
 * logical-line reader, path security checks, splitting, key=value texts and
 * boolean words.
 */
#ifndef VESK_UTIL_H
#define VESK_UTIL_H

#include <stdbool.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <vesk/messages.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Converts the whole of str (after leading white space) to a decimal
 * integer in [minval, maxval].  On failure returns 0, sets errno and stores
 * "invalid value", "value too small" or "value too large" in *errstr (when
 * errstr is not null); on success stores null and leaves errno alone. */
VESK_API long long vesk_strtonum_v1(const char *str, long long minval, long long maxval,
                                    const char **errstr) VESK_NOEXCEPT;
/* As vesk_strtonum_v1, but text may follow the number; *endp (when endp is
 * not null) receives where the conversion stopped.  A text without digits
 * is no error by itself. */
VESK_API long long vesk_strtonum_end_v1(const char *str, long long minval, long long maxval,
                                        char **endp, const char **errstr) VESK_NOEXCEPT;
/* realloc(ptr, nmemb * size), or null with errno ENOMEM (ptr untouched)
 * when the product overflows. */
VESK_API void *vesk_reallocarray_v1(void *ptr, size_t nmemb, size_t size) VESK_NOEXCEPT;

/* Flags of vesk_parseln_v2. */
#define PARSELN_COMMENT_AT_START 0x01
#define PARSELN_NO_CONTINUATION 0x02

/* Reads one logical line (comments cut, continuations joined, blanks
 * trimmed) into *bufp of size *bufsizep, growing it as needed; the caller
 * frees it.  *lineno (when not null) counts physical lines.  Returns the
 * line's length, or -1 at end of input (or when the buffer cannot grow). */
VESK_API ssize_t vesk_parseln_v2(char **bufp, size_t *bufsizep, unsigned int *lineno, FILE *fp,
                                 int flags) VESK_NOEXCEPT;
VESK_API ssize_t vesk_parseln(char **bufp, size_t *bufsizep, unsigned int *lineno,
                              FILE *fp) VESK_NOEXCEPT;

/* Results of vesk_secure_path. */
#define SECURE_PATH_OK 0
#define SECURE_PATH_MISSING (-1)
#define SECURE_PATH_BAD_TYPE (-2)
#define SECURE_PATH_WRONG_OWNER (-3)
#define SECURE_PATH_WORLD_WRITABLE (-4)
#define SECURE_PATH_GROUP_WRITABLE (-5)

/* Checks that path is of type (S_IFREG, S_IFDIR...), owned by uid (unless
 * uid is (uid_t)-1) and writable by nobody else (group write allowed only
 * for gid).  Fills *sb when the status could be had.  Returns a SECURE_PATH
 * code. */
VESK_API int vesk_secure_path(const char *path, unsigned int type, uid_t uid, gid_t gid,
                              struct stat *sb) VESK_NOEXCEPT;
VESK_API int vesk_secure_file(const char *path, uid_t uid, gid_t gid,
                              struct stat *sb) VESK_NOEXCEPT;
VESK_API int vesk_secure_dir(const char *path, uid_t uid, gid_t gid, struct stat *sb) VESK_NOEXCEPT;

/* Tokenizer over [str, endstr): returns the next token's start (str null:
 * continue from *last), storing its end in *last; null when none is left.
 * The range is never written to. */
VESK_API const char *vesk_strsplit_v1(const char *str, const char *endstr, const char *sep,
                                      const char **last) VESK_NOEXCEPT;
/* Returns a new "key=value" text owned by the caller, or null. */
VESK_API char *vesk_new_key_val_v1(const char *key, const char *value) VESK_NOEXCEPT;
/* Returns 1 for 1/yes/true/on, 0 for 0/no/false/off (any case), else -1. */
VESK_API int vesk_strtobool_v1(const char *str) VESK_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* VESK_UTIL_H */
