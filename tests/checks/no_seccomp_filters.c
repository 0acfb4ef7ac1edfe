/* SPDX-License-Identifier: MIT */
/*
 * Preloaded ahead of the exec-blocking library, makes the process look as if
 * it ran on a kernel without seccomp filters: prctl(PR_SET_SECCOMP) fails
 * with EINVAL, as such a kernel answers.  Every other prctl request goes to
 * the kernel unchanged.  The blocking library must then still block through
 * its C-library entry points alone, which its filter otherwise hides.
 */
#include <errno.h>
#include <stdarg.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

int prctl(int option, ...)
{
    unsigned long arg[4];
    va_list ap;
    int i;

    /* As the C library's own wrapper: four further words, used or not. */
    va_start(ap, option);
    for (i = 0; i < 4; i++)
        arg[i] = va_arg(ap, unsigned long);
    va_end(ap);
    if (option == PR_SET_SECCOMP) {
        errno = EINVAL;
        return -1;
    }
    return (int)syscall(SYS_prctl, option, arg[0], arg[1], arg[2], arg[3]);
}
