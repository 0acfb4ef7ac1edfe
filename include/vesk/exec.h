/* SPDX-License-Identifier: MIT */
/*
 * Running commands that cannot start further programs: the preload
 * environment for the exec-blocking library and the exec wrapper.
 */
#ifndef VESK_EXEC_H
#define VESK_EXEC_H

#include <vesk/messages.h>

#ifdef __cplusplus
extern "C" {
#endif

/* vesk_execve flag: preload the exec-blocking library. */
#define EXEC_NOEXEC 0x01

/* Returns envp with the blocking library listed first in LD_PRELOAD; envp
 * itself (unchanged when library is null or already listed, or with its
 * LD_PRELOAD slot replaced) or a new vector.  Ends the process when memory
 * runs out; never returns null.  Nothing old is freed. */
VESK_API char **disable_execute(char *envp[], const char *dso) VESK_NOEXCEPT
    VESK_NAME(disable_execute);
VESK_API char **preload_dso(char *envp[], const char *dso_file) VESK_NOEXCEPT
    VESK_NAME(preload_dso);
/* Executes path with argv and envp (blocking further execs with
 * EXEC_NOEXEC); falls back to the shell for ENOEXEC when fd is -1.  Returns
 * -1 with errno from the last failure.  With EXEC_NOEXEC and a configured
 * exec-blocking library that the dynamic loader could not preload, nothing
 * is run: -1 after a warning naming the library, with errno ENOENT (it is
 * missing), EACCES (it cannot be read, or is no regular file), ENOEXEC (no
 * ELF object of this architecture) or EINVAL (its path holds a blank or a
 * colon).  With no
 * library configured (a null noexec path) nothing is blocked. */
VESK_API int vesk_execve(int fd, const char *path, char *const argv[], char *envp[], int flags)
    VESK_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* VESK_EXEC_H */
