// SPDX-License-Identifier: MIT
// Running commands that cannot start further programs: the environment
// that has the dynamic loader preload the exec-blocking library, and the
// exec wrapper with its shell fallback for files the kernel will not run.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include <vesk/conf.h>
#include <vesk/debug.h>
#include <vesk/exec.h>
#include <vesk/util.h>

#include "util/trace.hpp"
#include "vesk_paths.h"

#define VESK_DEBUG_SUBSYS VESK_DEBUG_UTIL

namespace {

constexpr std::string_view preload_name = "LD_PRELOAD";
constexpr std::string_view preload_prefix = "LD_PRELOAD=";

struct free_deleter {
    void operator()(void *p) const noexcept { std::free(p); }
};

bool is_preload_entry(const char *entry)
{
    return std::strncmp(entry, preload_prefix.data(), preload_prefix.size()) == 0;
}

// Whether one ":"-separated element of value is exactly dso; an element
// that merely starts with dso's path (a versioned name, say) is another
// library.
bool lists_library(const char *value, std::string_view dso)
{
    const char *end = value + std::strlen(value);
    const char *last = nullptr;
    for (const char *cp = vesk_strsplit_v1(value, end, ":", &last); cp != nullptr;
         cp = vesk_strsplit_v1(nullptr, end, ":", &last)) {
        if (std::string_view(cp, size_t(last - cp)) == dso)
            return true;
    }
    return false;
}

// A copy of envp's n entries with "LD_PRELOAD=dso" added last, or null.
// The entry texts are shared with envp, which is left as it was.
char **append_preload(char *envp[], size_t n, const char *dso)
{
    std::unique_ptr<char *[], free_deleter> nenvp(
        static_cast<char **>(vesk_reallocarray_v1(nullptr, n + 2, sizeof(char *))));
    if (nenvp == nullptr)
        return nullptr;
    if (n != 0)
        std::memcpy(nenvp.get(), envp, n * sizeof(char *));
    nenvp[n] = vesk_new_key_val_v1(preload_name.data(), dso);
    if (nenvp[n] == nullptr)
        return nullptr;
    nenvp[n + 1] = nullptr;
    return nenvp.release();
}

// "LD_PRELOAD=dso:old", so dso loads first and the libraries preloaded
// before keep their order; null when it cannot be allocated.
char *prepend_preload(const char *old_value, const char *dso)
{
    const size_t size =
        preload_prefix.size() + std::strlen(dso) + 1 + std::strlen(old_value) + 1;
    auto *text = static_cast<char *>(std::malloc(size));
    if (text == nullptr)
        return nullptr;
    const int len = std::snprintf(text, size, "%s=%s%s%s", preload_name.data(), dso, ":",
                                  old_value);
    if (len < 0 || size_t(len) >= size) {
        std::free(text);
        errno = EOVERFLOW;
        return nullptr;
    }
    return text;
}

// Runs the shell on a file the kernel refused as not executable: "sh", the
// file, then the file's own arguments after its name.  An empty argument
// vector still gives the shell a terminated "sh", path.  Returns only when
// that fails too; a failed allocation leaves errno as the first exec set it.
void exec_shell(const char *path, char *const argv[], char *const envp[])
{
    const int saved_errno = errno;
    size_t argc = 0;
    while (argv[argc] != nullptr)
        argc++;
    const size_t args_after_name = argc > 0 ? argc - 1 : 0;
    std::unique_ptr<const char *[], free_deleter> nargv(static_cast<const char **>(
        vesk_reallocarray_v1(nullptr, args_after_name + 3, sizeof(char *))));
    if (nargv == nullptr) {
        errno = saved_errno;
        return;
    }
    nargv[0] = "sh";
    nargv[1] = path;
    for (size_t i = 1; i < argc; i++)
        nargv[i + 1] = argv[i];
    nargv[args_after_name + 2] = nullptr;
    execve(VESK_SHELL, const_cast<char *const *>(nargv.get()), envp);
    const int exec_errno = errno;
    nargv.reset();
    errno = exec_errno;
}

// The ELF class, byte order and machine of this code, which a library
// preloaded into a program like the caller must share; machine 0 for an
// architecture not named here, whose machine is then not compared.
constexpr unsigned char own_class = sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char own_data =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
#if defined(__x86_64__)
constexpr uint16_t own_machine = EM_X86_64;
#elif defined(__i386__)
constexpr uint16_t own_machine = EM_386;
#elif defined(__aarch64__)
constexpr uint16_t own_machine = EM_AARCH64;
#elif defined(__arm__)
constexpr uint16_t own_machine = EM_ARM;
#else
constexpr uint16_t own_machine = 0;
#endif

// What keeps the open file fd from being preloaded (see
// unusable_library): 0, or an errno value.
int unusable_file(int fd)
{
    struct stat sb {};
    if (fstat(fd, &sb) != 0)
        return errno;
    if (!S_ISREG(sb.st_mode))
        return EACCES;
    // The identification and the fields up to e_machine, the same in the
    // 32- and the 64-bit header.
    unsigned char header[EI_NIDENT + 4] = {};
    const ssize_t n = read(fd, header, sizeof header);
    if (n == -1)
        return errno;
    uint16_t machine = 0;
    std::memcpy(&machine, header + EI_NIDENT + 2, sizeof machine);
    if (size_t(n) != sizeof header || std::memcmp(header, ELFMAG, SELFMAG) != 0 ||
        header[EI_CLASS] != own_class || header[EI_DATA] != own_data ||
        (own_machine != 0 && machine != own_machine))
        return ENOEXEC;
    return 0;
}

// Whether the dynamic loader can preload the library at path: 0, or why
// not as an errno value.  The loader passes over a preloaded library it
// cannot use with a warning of its own and runs the program all the same,
// unblocked; so what it would pass over is found out here first: a path it
// splits (at blanks and colons), a file missing or that cannot be opened
// (the open's errno), one that is not a regular file (EACCES, as execve
// says of such a file), or not an ELF object of this code's class, byte
// order and machine (ENOEXEC: a library of another architecture, say,
// where the folder is shared by several).  Opened without blocking, so
// that a FIFO put there cannot hang the caller.  A program of another
// architecture than the library it links is not a case: a 32-bit build
// of the libraries is a 32-bit process.
int unusable_library(const char *path)
{
    if (std::strpbrk(path, " \t\n:") != nullptr)
        return EINVAL;
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd == -1)
        return errno;
    const int err = unusable_file(fd);
    close(fd);
    return err;
}

} // namespace

extern "C" char **preload_dso(char *envp[], const char *dso_file) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    // A process whose environment was cleared may hold a null vector; it
    // is an empty one.
    size_t n = 0;
    char **preload = nullptr;
    if (envp != nullptr) {
        for (; envp[n] != nullptr; n++) {
            if (preload == nullptr && is_preload_entry(envp[n]))
                preload = &envp[n];
        }
    }

    if (preload == nullptr) {
        if (char **nenvp = append_preload(envp, n, dso_file); nenvp != nullptr)
            return tr.ret_ptr(nenvp);
    } else {
        const char *old_value = *preload + preload_prefix.size();
        if (lists_library(old_value, dso_file))
            return tr.ret_ptr(envp);
        if (char *text = prepend_preload(old_value, dso_file); text != nullptr) {
            // The old text belongs to the caller (often the process's own
            // environment), so it is not freed.
            *preload = text;
            return tr.ret_ptr(envp);
        }
    }
    // The environment is meant for a program about to replace this one; a
    // partial one would run it without the blocking library.
    vesk_fatalx(vesk_warn_lookup_v1(nullptr, "%s: %s"), "preload_dso",
                vesk_warn_lookup_v1(nullptr, "unable to allocate memory"));
}

extern "C" char **disable_execute(char *envp[], const char *dso) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    if (dso == nullptr)
        return tr.ret_ptr(envp);
    return tr.ret_ptr(preload_dso(envp, dso));
}

extern "C" int vesk_execve(int fd, const char *path, char *const argv[], char *envp[],
                           int flags) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    vesk_debug_execve2_v1(VESK_DEBUG_INFO | VESK_DEBUG_UTIL, path, argv, envp);
    if ((flags & EXEC_NOEXEC) != 0) {
        // Blocking asked for and a library configured that cannot be
        // preloaded: the command is not run, since the loader would run
        // it unblocked.  No library configured at all is the
        // administrator's word that nothing is to be blocked.
        const char *noexec = vesk_conf_noexec_path();
        if (noexec != nullptr) {
            if (const int err = unusable_library(noexec); err != 0) {
                errno = err;
                if (err == EINVAL) {
                    vesk_warnx(vesk_warn_lookup_v1(nullptr, "unable to preload %s: the path "
                                                            "holds a blank or a colon"),
                               noexec);
                } else {
                    vesk_debug_printf2_v1(__func__, "", __LINE__,
                                          VESK_DEBUG_WARN | VESK_DEBUG_ERRNO | VESK_DEBUG_LINENO |
                                              VESK_DEBUG_SUBSYS,
                                          vesk_warn_lookup_v1(nullptr, "unable to preload %s"),
                                          noexec);
                    vesk_warn_v1(vesk_warn_lookup_v1(nullptr, "unable to preload %s"), noexec);
                }
                errno = err;
                return tr.ret_int(-1);
            }
        }
        envp = disable_execute(envp, noexec);
    }

    // The program is always run by its path.  fd only decides the shell
    // fallback: a program the caller holds open by descriptor may have no
    // path that a shell could open again.
    execve(path, argv, envp);
    if (fd == -1 && errno == ENOEXEC)
        exec_shell(path, argv, envp);
    return tr.ret_int(-1);
}
