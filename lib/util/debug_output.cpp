// SPDX-License-Identifier: MIT
// The debug framework's writing side: debug lines, exec lines and entry and
// exit traces, sent to the outputs of the active instance that want them.
// With no active instance each call tests one variable and returns.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <limits>
#include <string_view>
#include <sys/uio.h>

#include <vesk/debug.h>

#include "debug_state.hpp"
#include "util/compat.hpp"
#include "util/raii.hpp"

namespace {

namespace dbg = vesk::debug;
using vesk::errno_saver;

// Messages shorter than this are formatted on the stack.
constexpr size_t LOCAL_MSG_SIZE = 1024;
// Exec lines shorter than this are built on the stack.
constexpr size_t LOCAL_EXEC_SIZE = 4096;
// The most asterisks a masked text is shown with.
constexpr char MASK[] = "********************************************************************************";
constexpr int MASK_MAX = sizeof(MASK) - 1;

// ctime_r writes "Www Mmm dd hh:mm:ss yyyy\n"; a debug line starts with the
// stamp "Mmm dd hh:mm:ss " cut out of it.
constexpr size_t CTIME_SIZE = sizeof("Www Mmm dd hh:mm:ss yyyy\n");
constexpr size_t STAMP_AT = sizeof("Www ") - 1;
constexpr size_t STAMP_LEN = sizeof("Mmm dd hh:mm:ss ") - 1;

// An exec line: "exec path", then " [" and each of argv and of envp.
constexpr std::string_view EXEC_PREFIX = "exec ";
constexpr std::string_view VECTOR_OPEN = " [";

bool is_active() noexcept
{
    return dbg::active_instance != -1;
}

// The active instance, or null.  An active slot that holds no instance is
// a caller's mistake worth a warning.
dbg::instance *active_instance(const char *caller) noexcept
{
    const int slot = dbg::active_instance;
    dbg::instance *inst = slot >= 0 && slot < VESK_DEBUG_INSTANCE_MAX ? dbg::instances[slot] : nullptr;
    if (inst == nullptr)
        vesk_warnx_v1("%s: unregistered instance index %d", caller, slot);
    return inst;
}

// Puts the stamp of the local time at buf + STAMP_AT (blanks when the time
// cannot be had), its last blank where the year's blank was.
void format_time(char (&buf)[CTIME_SIZE]) noexcept
{
    const time_t now = time(nullptr);
    if (ctime_r(&now, buf) == nullptr)
        std::memset(buf, ' ', STAMP_AT + STAMP_LEN);
    buf[STAMP_AT + STAMP_LEN - 1] = ' ';
    buf[STAMP_AT + STAMP_LEN] = '\0';
}

// Writes the message to one output, formatting it again for each since a
// va_list can be walked only once.
VESK_PRINTFLIKE(7, 0)
void write_message(const dbg::output &out, const char *func, const char *file, int line,
                   unsigned level, int errnum, const char *fmt, va_list ap) noexcept
{
    char local[LOCAL_MSG_SIZE];
    char *big = nullptr;
    const char *msg = "";
    int len = 0;
    if (fmt != nullptr) {
        va_list ap2;
        va_copy(ap2, ap);
        len = std::vsnprintf(local, sizeof(local), fmt, ap2);
        va_end(ap2);
        if (len < 0)
            return;
        msg = local;
        if (size_t(len) >= sizeof(local)) {
            va_copy(ap2, ap);
            len = vasprintf(&big, fmt, ap2);
            va_end(ap2);
            if (len == -1)
                return;
            msg = big;
        }
    }
    if ((level & VESK_DEBUG_LINENO) != 0)
        vesk_debug_write2_v1(out.fd, func, file, line, msg, len, errnum);
    else
        vesk_debug_write2_v1(out.fd, nullptr, nullptr, 0, msg, len, errnum);
    std::free(big);
}

// Length of "exec path [argv] [envp]" as built by build_exec_line.
size_t exec_line_length(const char *path, char *const argv[], char *const envp[]) noexcept
{
    size_t len = EXEC_PREFIX.size() + std::strlen(path);
    // Each entry is followed by a blank or, the last, by the "]".
    if (argv != nullptr && argv[0] != nullptr) {
        len += VECTOR_OPEN.size();
        for (size_t i = 0; argv[i] != nullptr; i++)
            len += std::strlen(argv[i]) + 1;
    }
    if (envp != nullptr) {
        len += VECTOR_OPEN.size();
        for (size_t i = 0; envp[i] != nullptr; i++)
            len += std::strlen(envp[i]) + 1;
    }
    return len;
}

char *append(char *p, std::string_view text) noexcept
{
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// Appends " [" and the entries of vec, each followed by a blank, the last
// blank becoming "]".
char *append_vector(char *p, char *const vec[]) noexcept
{
    p = append(p, VECTOR_OPEN);
    for (size_t i = 0; vec[i] != nullptr; i++) {
        p = append(p, vec[i]);
        *p++ = ' ';
    }
    p[-1] = ']';
    return p;
}

// Builds the exec line into buf, which holds at least len + 1 bytes.
void build_exec_line(char *buf, const char *path, char *const argv[], char *const envp[]) noexcept
{
    char *p = append(buf, EXEC_PREFIX);
    p = append(p, path);
    if (argv != nullptr && argv[0] != nullptr)
        p = append_vector(p, argv);
    if (envp != nullptr)
        p = append_vector(p, envp);
    *p = '\0';
}

// One piece of a debug line, for writev.
iovec piece(const char *text, size_t size) noexcept
{
    return {const_cast<char *>(text), size};
}

iovec piece(const char *text) noexcept
{
    return piece(text, std::strlen(text));
}

// The traces write at trace priority with no flags: the location is part of
// the message, never the location piece.
VESK_PRINTFLIKE(5, 6)
void trace_printf(const char *func, const char *file, int line, unsigned subsys,
                  const char *fmt, ...) noexcept
{
    va_list ap;
    va_start(ap, fmt);
    vesk_debug_vprintf2_v1(func, file, line, subsys | VESK_DEBUG_TRACE, fmt, ap);
    va_end(ap);
}

} // namespace

extern "C" {

void vesk_debug_printf2_v1(const char *func, const char *file, int line, unsigned int level,
                           const char *fmt, ...) noexcept
{
    if (!is_active())
        return;
    va_list ap;
    va_start(ap, fmt);
    vesk_debug_vprintf2_v1(func, file, line, level, fmt, ap);
    va_end(ap);
}

void vesk_debug_vprintf2_v1(const char *func, const char *file, int line, unsigned int level,
                            const char *fmt, va_list ap) noexcept
{
    if (!is_active())
        return;
    const errno_saver saved;
    const dbg::instance *inst = active_instance("vesk_debug_vprintf2_v1");
    if (inst == nullptr)
        return;
    const int errnum = (level & VESK_DEBUG_ERRNO) != 0 ? saved.value() : 0;
    for (const dbg::output *out = inst->outputs; out != nullptr; out = out->next) {
        if (dbg::wants(*inst, *out, level))
            write_message(*out, func, file, line, level, errnum, fmt, ap);
    }
}

void vesk_debug_write2_v1(int fd, const char *func, const char *file, int line, const char *str,
                          int len, int errnum) noexcept
{
    const errno_saver saved;
    while (len > 0 && str[len - 1] == '\n')
        len--;
    const bool has_text = len > 0;
    const bool has_error = errnum != 0;
    const bool has_location = func != nullptr && file != nullptr && line != 0;
    const char *progname = vesk::compat::getprogname();
    // ":%d": the colon, a sign and the digits of the longest int.
    char numbuf[sizeof(":-") + std::numeric_limits<int>::digits10 + 1];
    size_t numlen = 0;
    if (has_location) {
        const int w = std::snprintf(numbuf, sizeof(numbuf), ":%d", line);
        numlen = w > 0 && size_t(w) < sizeof(numbuf) ? size_t(w) : std::strlen(numbuf);
    }
    char when[CTIME_SIZE];

    // Every piece a line can have, in order.  One that this line goes
    // without is empty, and writev passes over it.
    const iovec iov[] = {
        piece(when + STAMP_AT, STAMP_LEN),
        piece(progname != nullptr ? progname : ""),
        piece(dbg::pidstr, dbg::pidlen),
        piece(str, has_text ? size_t(len) : 0),
        piece(has_text && has_error ? ": " : ""),
        piece(has_error ? std::strerror(errnum) : ""),
        piece(has_location ? " @ " : ""),
        piece(has_location ? func : ""),
        piece(has_location ? "() " : ""),
        piece(has_location ? file : ""),
        piece(numbuf, numlen),
        piece("\n"),
    };
    // The time is taken last, as close to the write as possible.
    format_time(when);
    // A failed or short write of a debug line has nowhere to be reported.
    (void)!writev(fd, iov, int(std::size(iov)));
}

bool vesk_debug_wanted_v1(unsigned int level) noexcept
{
    if (!is_active())
        return false;
    const int slot = dbg::active_instance;
    const dbg::instance *inst = slot < VESK_DEBUG_INSTANCE_MAX ? dbg::instances[slot] : nullptr;
    if (inst == nullptr || dbg::subsystem_index(level) > inst->max_subsystem)
        return false;
    for (const dbg::output *out = inst->outputs; out != nullptr; out = out->next) {
        if (dbg::wants(*inst, *out, level))
            return true;
    }
    return false;
}

void vesk_debug_execve2_v1(unsigned int level, const char *path, char *const argv[],
                           char *const envp[]) noexcept
{
    if (!is_active())
        return;
    const errno_saver saved;
    const dbg::instance *inst = active_instance("vesk_debug_execve2_v1");
    if (inst == nullptr)
        return;
    const unsigned s = dbg::subsystem_index(level);
    if (s > inst->max_subsystem)
        return;
    const int p = dbg::priority_index(level);
    const bool have_env = envp != nullptr && envp[0] != nullptr;
    for (const dbg::output *out = inst->outputs; out != nullptr; out = out->next) {
        if (out->settings[s] < p)
            continue;
        // The environment may hold secrets; only a "debug" setting shows it.
        char *const *shown_env = have_env && out->settings[s] >= VESK_DEBUG_DEBUG - 1 ? envp : nullptr;
        const size_t len = exec_line_length(path, argv, shown_env);
        char local[LOCAL_EXEC_SIZE];
        char *big = nullptr;
        char *buf = local;
        if (len >= sizeof(local)) {
            big = static_cast<char *>(std::malloc(len + 1));
            if (big == nullptr)
                return;
            buf = big;
        }
        build_exec_line(buf, path, argv, shown_env);
        vesk_debug_write2_v1(out->fd, nullptr, nullptr, 0, buf, int(len), 0);
        std::free(big);
    }
}

/*
 * Traces.  Each tests the active instance itself so that the disabled path
 * is one load and one compare, with no call to format or save errno.
 */

void vesk_debug_enter_v1(const char *func, const char *file, int line, unsigned int subsys) noexcept
{
    if (is_active()) [[unlikely]]
        trace_printf(func, file, line, subsys, "-> %s @ %s:%d", func, file, line);
}

void vesk_debug_exit_v1(const char *func, const char *file, int line, unsigned int subsys) noexcept
{
    if (is_active()) [[unlikely]]
        trace_printf(func, file, line, subsys, "<- %s @ %s:%d", func, file, line);
}

void vesk_debug_exit_int_v1(const char *func, const char *file, int line, unsigned int subsys,
                            int ret) noexcept
{
    if (is_active()) [[unlikely]]
        trace_printf(func, file, line, subsys, "<- %s @ %s:%d := %d", func, file, line, ret);
}

void vesk_debug_exit_long_v1(const char *func, const char *file, int line, unsigned int subsys,
                             long ret) noexcept
{
    if (is_active()) [[unlikely]]
        trace_printf(func, file, line, subsys, "<- %s @ %s:%d := %ld", func, file, line, ret);
}

void vesk_debug_exit_id_v1(const char *func, const char *file, int line, unsigned int subsys,
                           uint32_t ret) noexcept
{
    // Ids are shown signed, so the "no id" value reads -1.
    if (is_active()) [[unlikely]]
        trace_printf(func, file, line, subsys, "<- %s @ %s:%d := %d", func, file, line,
                     static_cast<int>(ret));
}

void vesk_debug_exit_size_v1(const char *func, const char *file, int line, unsigned int subsys,
                             size_t ret) noexcept
{
    if (is_active()) [[unlikely]]
        trace_printf(func, file, line, subsys, "<- %s @ %s:%d := %zu", func, file, line, ret);
}

void vesk_debug_exit_ssize_v1(const char *func, const char *file, int line, unsigned int subsys,
                              ssize_t ret) noexcept
{
    if (is_active()) [[unlikely]]
        trace_printf(func, file, line, subsys, "<- %s @ %s:%d := %zd", func, file, line, ret);
}

void vesk_debug_exit_time_v1(const char *func, const char *file, int line, unsigned int subsys,
                             int64_t ret) noexcept
{
    if (is_active()) [[unlikely]]
        trace_printf(func, file, line, subsys, "<- %s @ %s:%d := %lld", func, file, line,
                     static_cast<long long>(ret));
}

void vesk_debug_exit_bool_v1(const char *func, const char *file, int line, unsigned int subsys,
                             int ret) noexcept
{
    if (is_active()) [[unlikely]]
        trace_printf(func, file, line, subsys, "<- %s @ %s:%d := %s", func, file, line,
                     (ret & 1) != 0 ? "true" : "false");
}

void vesk_debug_exit_str_v1(const char *func, const char *file, int line, unsigned int subsys,
                            const char *ret) noexcept
{
    if (is_active()) [[unlikely]]
        trace_printf(func, file, line, subsys, "<- %s @ %s:%d := %s", func, file, line,
                     ret != nullptr ? ret : "(null)");
}

void vesk_debug_exit_str_masked_v1(const char *func, const char *file, int line,
                                   unsigned int subsys, const char *ret) noexcept
{
    if (!is_active()) [[likely]]
        return;
    if (ret == nullptr) {
        trace_printf(func, file, line, subsys, "<- %s @ %s:%d := %s", func, file, line, "(null)");
        return;
    }
    // One asterisk per character, so the length shows but not the text.
    const int shown = int(strnlen(ret, MASK_MAX));
    trace_printf(func, file, line, subsys, "<- %s @ %s:%d := %.*s", func, file, line, shown, MASK);
}

void vesk_debug_exit_ptr_v1(const char *func, const char *file, int line, unsigned int subsys,
                            const void *ret) noexcept
{
    if (is_active()) [[unlikely]]
        trace_printf(func, file, line, subsys, "<- %s @ %s:%d := %p", func, file, line, ret);
}

} // extern "C"
