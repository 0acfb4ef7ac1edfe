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
#include <sys/syscall.h>
#include <unistd.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>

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

/* The old name of popen, still exported by the C library under its own
 * reserved name. */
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

#if defined(__x86_64__) || defined(__aarch64__)
/*
 * The filter checks the architecture word first, since system call numbers
 * differ between the native and the 32-bit compatibility interface; a call
 * through an interface it does not know fails instead of being guessed at.
 * x32 calls arrive under the x86_64 word with bit 30 set in the number.
 */
#if defined(__x86_64__)
#define NATIVE_ARCH AUDIT_ARCH_X86_64
#define COMPAT_ARCH AUDIT_ARCH_I386
#define COMPAT_NR_EXECVE 11
#define COMPAT_NR_EXECVEAT 358
#define X32_NR_EXECVE (0x40000000 + 520)
#define X32_NR_EXECVEAT (0x40000000 + 545)
#else
#define NATIVE_ARCH AUDIT_ARCH_AARCH64
#define COMPAT_ARCH AUDIT_ARCH_ARM
#define COMPAT_NR_EXECVE 11
#define COMPAT_NR_EXECVEAT 387
#endif

/* Instruction positions, so that each jump is written as "to label". */
enum {
    AT_LOAD_ARCH,
    AT_IS_NATIVE,
    AT_NATIVE_NR,
    AT_NATIVE_EXECVE,
    AT_NATIVE_EXECVEAT,
#if defined(__x86_64__)
    AT_X32_EXECVE,
    AT_X32_EXECVEAT,
#endif
    AT_NATIVE_ALLOW,
    AT_IS_COMPAT,
    AT_COMPAT_NR,
    AT_COMPAT_EXECVE,
    AT_COMPAT_EXECVEAT,
    AT_COMPAT_ALLOW,
    AT_DENY,
    FILTER_LEN
};

#define TO(from, label) ((unsigned char)((label) - (from) - 1))
#define LOAD(field) BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, field))
#define IF_EQUAL(at, value, label) BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, (value), TO(at, label), 0)
#define RETURN(action) BPF_STMT(BPF_RET | BPF_K, (action))

static struct sock_filter filter[FILTER_LEN] = {
    [AT_LOAD_ARCH] = LOAD(arch),
    [AT_IS_NATIVE] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NATIVE_ARCH, 0,
                              TO(AT_IS_NATIVE, AT_IS_COMPAT)),
    [AT_NATIVE_NR] = LOAD(nr),
    [AT_NATIVE_EXECVE] = IF_EQUAL(AT_NATIVE_EXECVE, __NR_execve, AT_DENY),
    [AT_NATIVE_EXECVEAT] = IF_EQUAL(AT_NATIVE_EXECVEAT, __NR_execveat, AT_DENY),
#if defined(__x86_64__)
    [AT_X32_EXECVE] = IF_EQUAL(AT_X32_EXECVE, X32_NR_EXECVE, AT_DENY),
    [AT_X32_EXECVEAT] = IF_EQUAL(AT_X32_EXECVEAT, X32_NR_EXECVEAT, AT_DENY),
#endif
    [AT_NATIVE_ALLOW] = RETURN(SECCOMP_RET_ALLOW),
    /* The accumulator still holds the architecture word here. */
    [AT_IS_COMPAT] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, COMPAT_ARCH, 0,
                              TO(AT_IS_COMPAT, AT_DENY)),
    [AT_COMPAT_NR] = LOAD(nr),
    [AT_COMPAT_EXECVE] = IF_EQUAL(AT_COMPAT_EXECVE, COMPAT_NR_EXECVE, AT_DENY),
    [AT_COMPAT_EXECVEAT] = IF_EQUAL(AT_COMPAT_EXECVEAT, COMPAT_NR_EXECVEAT, AT_DENY),
    [AT_COMPAT_ALLOW] = RETURN(SECCOMP_RET_ALLOW),
    [AT_DENY] = RETURN(SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA)),
};

/*
 * Runs when the dynamic loader loads the library, before the program's own
 * code.  A kernel without seccomp filters refuses the request; the library
 * then still blocks every call that goes through the C library.  No new
 * privileges must be set first so that an unprivileged process may install
 * a filter; it cannot gain any through exec while blocked anyway.
 */
__attribute__((__constructor__)) static void block_exec_syscalls(void)
{
    struct sock_fprog prog = {.len = FILTER_LEN, .filter = filter};
    const int saved_errno = errno;

    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
        (void)prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog);
    errno = saved_errno;
}
#endif
