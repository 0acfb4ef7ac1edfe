/* SPDX-License-Identifier: MIT */
/*
 * The seccomp program of the exec-blocking library.  It lives apart from
 * the library's constructor so that the tests can run the very program the
 * library installs without handing it to a kernel.
 */
#ifndef VESK_NOEXEC_FILTER_H
#define VESK_NOEXEC_FILTER_H

#include <linux/filter.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Points prog at the filter for the architecture the library is built for
 * and returns 1, or returns 0 (prog untouched) on an architecture whose
 * system call numbers the filter does not know.  The program is static:
 * never freed nor written to.  Hidden, so that the preloaded library adds
 * no name that could stand in for one of the program's own. */
__attribute__((__visibility__("hidden"))) int noexec_seccomp_filter(struct sock_fprog *prog);

#ifdef __cplusplus
}
#endif

#endif /* VESK_NOEXEC_FILTER_H */
