/* SPDX-License-Identifier: MIT */
/*
 * vesk_noexec.so: preloaded into a command so that it cannot start other
 * programs.
 *
 * Two layers.  Every entry point through which the C library replaces the
 * process image or spawns a program is defined here and fails with EACCES;
 * being preloaded, these definitions come before the C library's.  Where
 * the kernel offers seccomp, a filter installed when the library is loaded
 * also makes the execve and execveat system calls fail with EACCES, which
 * stops raw system calls and statically linked helpers that never call
 * into the C library.  Nothing else is touched: fork, vfork, clone and the
 * wait family work as before, and the process is never killed or stopped.
 *
 * Only the C library is used; the file must stay free of anything that
 * would pull in another runtime.
 */
#include <errno.h>
#include <spawn.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <linux/filter.h>
#include <linux/seccomp.h>

#include "noexec_filter.h"

#define UNUSED __attribute__((__unused__))

static int refuse(void)
{
    errno = EACCES;
    return -1;
}

/*
 * The C library's exec family.  Its own members call each other through
 * internal names, so each one must be replaced, not only execve.
 */
int execve(UNUSED const char *path, UNUSED char *const argv[], UNUSED char *const envp[])
{
    return refuse();
}

int execv(UNUSED const char *path, UNUSED char *const argv[])
{
    return refuse();
}

int execvp(UNUSED const char *file, UNUSED char *const argv[])
{
    return refuse();
}

int execvpe(UNUSED const char *file, UNUSED char *const argv[], UNUSED char *const envp[])
{
    return refuse();
}

int execl(UNUSED const char *path, UNUSED const char *arg, ...)
{
    return refuse();
}

int execle(UNUSED const char *path, UNUSED const char *arg, ...)
{
    return refuse();
}

int execlp(UNUSED const char *file, UNUSED const char *arg, ...)
{
    return refuse();
}

int fexecve(UNUSED int fd, UNUSED char *const argv[], UNUSED char *const envp[])
{
    return refuse();
}

/* Exported by newer C libraries only; defining it is harmless elsewhere. */
int execveat(UNUSED int fd, UNUSED const char *path, UNUSED char *const argv[],
             UNUSED char *const envp[], UNUSED int flags)
{
    return refuse();
}

/* posix_spawn reports its error as the result and leaves errno alone. */
int posix_spawn(UNUSED pid_t *pid, UNUSED const char *path,
                UNUSED const posix_spawn_file_actions_t *file_actions,
                UNUSED const posix_spawnattr_t *attrp, UNUSED char *const argv[],
                UNUSED char *const envp[])
{
    return EACCES;
}

int posix_spawnp(UNUSED pid_t *pid, UNUSED const char *file,
                 UNUSED const posix_spawn_file_actions_t *file_actions,
                 UNUSED const posix_spawnattr_t *attrp, UNUSED char *const argv[],
                 UNUSED char *const envp[])
{
    return EACCES;
}

/* popen and system start the shell through the C library's internal spawn,
 * which the definitions above do not reach. */
FILE *popen(UNUSED const char *command, UNUSED const char *modes)
{
    errno = EACCES;
    return NULL;
}

/* The old name of popen, still exported by glibc under its own reserved
 * name, so a program may call it directly.  Android's C library, the
 * target's, has no such name: there this definition is never reached, and
 * popen above covers the call. */
/* NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp) */
FILE *_IO_popen(const char *command, const char *modes);
/* NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp) */
FILE *_IO_popen(UNUSED const char *command, UNUSED const char *modes)
{
    errno = EACCES;
    return NULL;
}

/* system(NULL) asks whether a shell is available: here it is not. */
int system(const char *command)
{
    if (command == NULL)
        return 0;
    return refuse();
}

/*
 * Runs when the dynamic loader loads the library, before the program's own
 * code.  A kernel without seccomp filters refuses the request; the library
 * then still blocks every call that goes through the C library.  No new
 * privileges must be set first so that an unprivileged process may install
 * a filter; it cannot gain any through exec while blocked anyway.  The
 * program itself is in noexec_filter.c; an architecture it has no numbers
 * for is left with the C library layer alone.
 */
__attribute__((__constructor__)) static void block_exec_syscalls(void)
{
    struct sock_fprog prog;
    const int saved_errno = errno;

    if (!noexec_seccomp_filter(&prog))
        return;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
        (void)prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog);
    errno = saved_errno;
}
