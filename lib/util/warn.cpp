// SPDX-License-Identifier: MIT
// Warnings and fatal messages on standard error (or through a host's
// conversation hook), the wrap hook around them, and the fatal callbacks.
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <unistd.h>

#include <vesk/messages.h>

#include "util/compat.hpp"

namespace {

struct fatal_callback {
    fatal_callback *next;
    vesk_fatal_callback_t func;
};

vesk_conv_t conv_hook;
vesk_warn_wrap_hook_t wrap_hook;
fatal_callback *callbacks;

// Messages up to this size are formatted on the stack for the hook.
constexpr size_t LOCAL_MSG_SIZE = 1024;

VESK_PRINTFLIKE(2, 0) void deliver_to_hook(const char *errstr, const char *fmt, va_list ap)
{
    std::array<vesk_conv_message, 6> msgs{};
    int count = 0;
    auto add = [&](const char *text) { msgs[size_t(count++)] = {VESK_CONV_ERROR_MSG, text}; };

    char local[LOCAL_MSG_SIZE];
    char *big = nullptr;
    add(vesk::compat::getprogname());
    if (fmt != nullptr) {
        va_list ap2;
        va_copy(ap2, ap);
        int len = vsnprintf(local, sizeof(local), fmt, ap2);
        va_end(ap2);
        if (len >= int(sizeof(local))) {
            // Too long for the stack: format again into a buffer that fits,
            // or keep the cut text when that cannot be had.
            big = static_cast<char *>(std::malloc(size_t(len) + 1));
            if (big != nullptr) {
                va_copy(ap2, ap);
                vsnprintf(big, size_t(len) + 1, fmt, ap2);
                va_end(ap2);
            }
        } else if (len < 0) {
            local[0] = '\0';
        }
        add(": ");
        add(big != nullptr ? big : local);
    }
    if (errstr != nullptr) {
        add(": ");
        add(errstr);
    }
    add("\n");
    conv_hook(count, msgs.data(), nullptr, nullptr);
    std::free(big);
}

VESK_PRINTFLIKE(2, 0) void write_to_stderr(const char *errstr, const char *fmt, va_list ap)
{
    std::fputs(vesk::compat::getprogname(), stderr);
    if (fmt != nullptr) {
        std::fputs(": ", stderr);
        va_list ap2;
        va_copy(ap2, ap);
        std::vfprintf(stderr, fmt, ap2);
        va_end(ap2);
    }
    if (errstr != nullptr) {
        std::fputs(": ", stderr);
        std::fputs(errstr, stderr);
    }
    // A terminal in raw mode needs the carriage return to start the next
    // line at its left edge.
    if (isatty(fileno(stderr)))
        std::putc('\r', stderr);
    std::putc('\n', stderr);
}

// The common core of every warning and fatal message.
VESK_PRINTFLIKE(2, 0) void warning(const char *errstr, const char *fmt, va_list ap)
{
    const int saved_errno = errno;
    int cookie = 0;
    if (wrap_hook != nullptr)
        wrap_hook(false, &cookie);
    if (conv_hook != nullptr)
        deliver_to_hook(errstr, fmt, ap);
    else
        write_to_stderr(errstr, fmt, ap);
    if (wrap_hook != nullptr)
        wrap_hook(true, &cookie);
    errno = saved_errno;
}

[[noreturn]] void run_callbacks_and_exit()
{
    // Newest first, each once; a callback registered by a running callback
    // lands at the head and runs too.
    while (callbacks != nullptr) {
        fatal_callback *cb = callbacks;
        callbacks = cb->next;
        cb->func();
        std::free(cb);
    }
    std::exit(EXIT_FAILURE);
}

} // namespace

extern "C" {

void vesk_vwarn_v1(const char *fmt, va_list ap) noexcept
{
    warning(std::strerror(errno), fmt, ap);
}

void vesk_vwarnx_v1(const char *fmt, va_list ap) noexcept
{
    warning(nullptr, fmt, ap);
}

void vesk_gai_vwarn_v1(int errnum, const char *fmt, va_list ap) noexcept
{
    warning(gai_strerror(errnum), fmt, ap);
}

void vesk_warn_v1(const char *fmt, ...) noexcept
{
    const char *errstr = std::strerror(errno);
    va_list ap;
    va_start(ap, fmt);
    warning(errstr, fmt, ap);
    va_end(ap);
}

void vesk_warnx_v1(const char *fmt, ...) noexcept
{
    va_list ap;
    va_start(ap, fmt);
    warning(nullptr, fmt, ap);
    va_end(ap);
}

void vesk_gai_warn_v1(int errnum, const char *fmt, ...) noexcept
{
    va_list ap;
    va_start(ap, fmt);
    warning(gai_strerror(errnum), fmt, ap);
    va_end(ap);
}

void vesk_vfatal_v1(const char *fmt, va_list ap) noexcept
{
    warning(std::strerror(errno), fmt, ap);
    run_callbacks_and_exit();
}

void vesk_vfatalx_v1(const char *fmt, va_list ap) noexcept
{
    warning(nullptr, fmt, ap);
    run_callbacks_and_exit();
}

void vesk_gai_vfatal_v1(int errnum, const char *fmt, va_list ap) noexcept
{
    warning(gai_strerror(errnum), fmt, ap);
    run_callbacks_and_exit();
}

void vesk_fatal_v1(const char *fmt, ...) noexcept
{
    const char *errstr = std::strerror(errno);
    va_list ap;
    va_start(ap, fmt);
    warning(errstr, fmt, ap);
    va_end(ap);
    run_callbacks_and_exit();
}

void vesk_fatalx_v1(const char *fmt, ...) noexcept
{
    va_list ap;
    va_start(ap, fmt);
    warning(nullptr, fmt, ap);
    va_end(ap);
    run_callbacks_and_exit();
}

void vesk_gai_fatal_v1(int errnum, const char *fmt, ...) noexcept
{
    va_list ap;
    va_start(ap, fmt);
    warning(gai_strerror(errnum), fmt, ap);
    va_end(ap);
    run_callbacks_and_exit();
}

int vesk_fatal_callback_register_v1(vesk_fatal_callback_t func) noexcept
{
    for (fatal_callback *cb = callbacks; cb != nullptr; cb = cb->next) {
        if (cb->func == func)
            return -1;
    }
    auto *cb = static_cast<fatal_callback *>(std::malloc(sizeof(fatal_callback)));
    if (cb == nullptr)
        return -1;
    cb->func = func;
    cb->next = callbacks;
    callbacks = cb;
    return 0;
}

int vesk_fatal_callback_deregister_v1(vesk_fatal_callback_t func) noexcept
{
    for (fatal_callback **link = &callbacks; *link != nullptr; link = &(*link)->next) {
        fatal_callback *cb = *link;
        if (cb->func == func) {
            *link = cb->next;
            std::free(cb);
            return 0;
        }
    }
    return -1;
}

void vesk_warn_set_conv_v1(vesk_conv_t conv) noexcept
{
    conv_hook = conv;
}

void vesk_warn_set_wrap_hook_v1(vesk_warn_wrap_hook_t hook) noexcept
{
    wrap_hook = hook;
}

const char *vesk_warn_lookup_v1(const char * /* domainname */, const char *msg) noexcept
{
    // No catalogue, but a host that saves and restores state around lookups
    // still sees the pair of calls it would with one.
    int cookie = 0;
    if (wrap_hook != nullptr)
        wrap_hook(false, &cookie);
    if (wrap_hook != nullptr)
        wrap_hook(true, &cookie);
    return msg;
}

} // extern "C"
