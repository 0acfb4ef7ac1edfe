/* SPDX-License-Identifier: MIT */
/*
 * The exec-blocking library's seccomp program: execve and execveat fail
 * with EACCES, every other call goes through.
 *
 * The filter checks the architecture word first, since system call numbers
 * differ from one interface to another: a 64-bit kernel also takes the
 * calls of its 32-bit compatibility interface, each with its own word and
 * numbers.  A call through an interface the filter does not name fails
 * with EACCES instead of being guessed at.  The numbers are those of the
 * kernel's own tables (asm/unistd*.h of each architecture).
 *
 * Only the C library's headers are used; the file is compiled into the
 * preloaded library, which must need nothing else.
 */
#include <errno.h>
#include <stddef.h>
#include <sys/syscall.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>

#include "noexec_filter.h"

#if defined(__x86_64__)
#define NATIVE_ARCH AUDIT_ARCH_X86_64
#define COMPAT_ARCH AUDIT_ARCH_I386
#define COMPAT_NR_EXECVE 11
#define COMPAT_NR_EXECVEAT 358
/*
 * x32 calls arrive under the x86_64 word with bit 30 set in the number, and
 * their execve and execveat are 520 and 545.  Kernels before 5.4 ran every
 * number of the shared table with or without that bit (59 with the bit set
 * was the 64-bit execve, 520 without it the x32 one), so the bit is masked
 * off and all four numbers are refused.
 */
#define X32_SYSCALL_BIT 0x40000000u
#define X32_NR_EXECVE 520
#define X32_NR_EXECVEAT 545
#elif defined(__aarch64__)
#define NATIVE_ARCH AUDIT_ARCH_AARCH64
#define COMPAT_ARCH AUDIT_ARCH_ARM
#define COMPAT_NR_EXECVE 11
#define COMPAT_NR_EXECVEAT 387
#elif defined(__i386__)
/* A 32-bit process has only its own interface; anything else is refused. */
#define NATIVE_ARCH AUDIT_ARCH_I386
#elif defined(__arm__) && defined(__ARM_EABI__)
#if defined(__ARMEB__)
#define NATIVE_ARCH AUDIT_ARCH_ARMEB
#else
#define NATIVE_ARCH AUDIT_ARCH_ARM
#endif
#endif

#ifdef NATIVE_ARCH

/* Instruction positions, so that each jump is written as "to label". */
enum {
    AT_LOAD_ARCH,
    AT_IS_NATIVE,
    AT_NATIVE_NR,
#ifdef X32_SYSCALL_BIT
    AT_X32_MASK,
#endif
    AT_NATIVE_EXECVE,
    AT_NATIVE_EXECVEAT,
#ifdef X32_SYSCALL_BIT
    AT_X32_EXECVE,
    AT_X32_EXECVEAT,
#endif
    AT_NATIVE_ALLOW,
#ifdef COMPAT_ARCH
    AT_IS_COMPAT,
    AT_COMPAT_NR,
    AT_COMPAT_EXECVE,
    AT_COMPAT_EXECVEAT,
    AT_COMPAT_ALLOW,
#endif
    AT_DENY,
    FILTER_LEN
};

#ifdef COMPAT_ARCH
#define AFTER_NATIVE AT_IS_COMPAT
#else
#define AFTER_NATIVE AT_DENY
#endif

#define TO(from, label) ((unsigned char)((label) - (from) - 1))
#define LOAD(field) BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, field))
#define IF_EQUAL(at, value, label) BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, (value), TO(at, label), 0)
#define RETURN(action) BPF_STMT(BPF_RET | BPF_K, (action))

static struct sock_filter filter[FILTER_LEN] = {
    [AT_LOAD_ARCH] = LOAD(arch),
    [AT_IS_NATIVE] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NATIVE_ARCH, 0,
                              TO(AT_IS_NATIVE, AFTER_NATIVE)),
    [AT_NATIVE_NR] = LOAD(nr),
#ifdef X32_SYSCALL_BIT
    [AT_X32_MASK] = BPF_STMT(BPF_ALU | BPF_AND | BPF_K, ~X32_SYSCALL_BIT),
#endif
    [AT_NATIVE_EXECVE] = IF_EQUAL(AT_NATIVE_EXECVE, __NR_execve, AT_DENY),
    [AT_NATIVE_EXECVEAT] = IF_EQUAL(AT_NATIVE_EXECVEAT, __NR_execveat, AT_DENY),
#ifdef X32_SYSCALL_BIT
    [AT_X32_EXECVE] = IF_EQUAL(AT_X32_EXECVE, X32_NR_EXECVE, AT_DENY),
    [AT_X32_EXECVEAT] = IF_EQUAL(AT_X32_EXECVEAT, X32_NR_EXECVEAT, AT_DENY),
#endif
    [AT_NATIVE_ALLOW] = RETURN(SECCOMP_RET_ALLOW),
#ifdef COMPAT_ARCH
    /* The accumulator still holds the architecture word here. */
    [AT_IS_COMPAT] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, COMPAT_ARCH, 0,
                              TO(AT_IS_COMPAT, AT_DENY)),
    [AT_COMPAT_NR] = LOAD(nr),
    [AT_COMPAT_EXECVE] = IF_EQUAL(AT_COMPAT_EXECVE, COMPAT_NR_EXECVE, AT_DENY),
    [AT_COMPAT_EXECVEAT] = IF_EQUAL(AT_COMPAT_EXECVEAT, COMPAT_NR_EXECVEAT, AT_DENY),
    [AT_COMPAT_ALLOW] = RETURN(SECCOMP_RET_ALLOW),
#endif
    [AT_DENY] = RETURN(SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA)),
};

int noexec_seccomp_filter(struct sock_fprog *prog)
{
    prog->len = FILTER_LEN;
    prog->filter = filter;
    return 1;
}

#else

int noexec_seccomp_filter(struct sock_fprog *prog)
{
    (void)prog;
    return 0;
}

#endif
