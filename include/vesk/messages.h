/* SPDX-License-Identifier: MIT */
/*
 * Program name, warnings and fatal messages, and the hooks a host program
 * may install around them.
 */
#ifndef VESK_MESSAGES_H
#define VESK_MESSAGES_H

#include <stdarg.h>
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
#define VESK_NOEXCEPT noexcept
extern "C" {
#else
#define VESK_NOEXCEPT
#endif

/* Marks every function and object of the API, and nothing else: a shared
 * build of the libraries exports these alone and keeps the rest of its
 * symbols hidden. */
#if defined(__GNUC__)
#define VESK_API __attribute__((__visibility__("default")))
#else
#define VESK_API
#endif

/* Every symbol of the libraries carries their prefix, vesk_ (or the policy
 * module's veskers_).  A function whose short name lacks it is declared
 * under that name, which the code calling it uses, and given the symbol
 * vesk_<name> by an assembler label: VESK_NAME(hexchar) after the
 * declaration of hexchar makes it the symbol vesk_hexchar.  The short
 * name is then no symbol at all, so a program may define its own
 * function of that name (in a file that does not include these headers)
 * without clashing with the libraries or being called in their stead. */
#if defined(__GNUC__)
#define VESK_NAME_TEXT_(x) #x
#define VESK_NAME_TEXT(x) VESK_NAME_TEXT_(x)
#define VESK_NAME(name) __asm__(VESK_NAME_TEXT(__USER_LABEL_PREFIX__) "vesk_" #name)
#else
#error "the vesk headers need a compiler that takes GNU assembler labels (gcc, clang)"
#endif

#if defined(__GNUC__)
#define VESK_PRINTFLIKE(f, a) __attribute__((__format__(__printf__, f, a)))
#define VESK_NORETURN __attribute__((__noreturn__))
#define VESK_FORMAT_ARG(n) __attribute__((__format_arg__(n)))
#else
#define VESK_PRINTFLIKE(f, a)
#define VESK_NORETURN
#define VESK_FORMAT_ARG(n)
#endif

/* Kind of message handed to the conversation hook by the warning path. */
#define VESK_CONV_ERROR_MSG 3

struct vesk_conv_message {
    int32_t msg_type;
    const char *msg;
};
struct vesk_conv_reply;
struct vesk_conv_callback;

/* Receives each warning as pieces instead of standard error; called with
 * replies and callback null.  Its result is ignored. */
typedef int (*vesk_conv_t)(int num_msgs, const struct vesk_conv_message msgs[],
                           struct vesk_conv_reply *replies,
                           struct vesk_conv_callback *callback);
/* Called with false before and true after every warning and every message
 * lookup; cookie carries the host's state from the first call to the second. */
typedef bool (*vesk_warn_wrap_hook_t)(bool restore, int *cookie);
typedef void (*vesk_fatal_callback_t)(void);

/* Settles the program name from name (argv[0], or the program's own fixed
 * name when the argument vector is empty).  The platform's name wins when it
 * already has one; a leading "lt-" is dropped.  name must outlive the
 * process's use of the name. */
VESK_API void vesk_progname_init_v1(const char *name) VESK_NOEXCEPT;
/* As vesk_progname_init_v1, but the settled name must be one of allowed (a
 * null-terminated list of at least one name); otherwise allowed[0] is used. */
VESK_API void vesk_progname_init_allow_v1(const char *name,
                                          const char *const allowed[]) VESK_NOEXCEPT;
/* Returns the text after the last "/" of path (inside path), or path itself. */
VESK_API const char *vesk_basename_v1(const char *path) VESK_NOEXCEPT;

/* Warnings: "progname: message[: error text]" on standard error (or through
 * the conversation hook).  errno is left as it was.  A null format leaves
 * out the message. */
VESK_API void vesk_warn_v1(const char *fmt, ...) VESK_NOEXCEPT VESK_PRINTFLIKE(1, 2);
VESK_API void vesk_warnx_v1(const char *fmt, ...) VESK_NOEXCEPT VESK_PRINTFLIKE(1, 2);
VESK_API void vesk_vwarn_v1(const char *fmt, va_list ap) VESK_NOEXCEPT VESK_PRINTFLIKE(1, 0);
VESK_API void vesk_vwarnx_v1(const char *fmt, va_list ap) VESK_NOEXCEPT VESK_PRINTFLIKE(1, 0);
VESK_API void vesk_gai_warn_v1(int errnum, const char *fmt, ...) VESK_NOEXCEPT
    VESK_PRINTFLIKE(2, 3);
VESK_API void vesk_gai_vwarn_v1(int errnum, const char *fmt, va_list ap) VESK_NOEXCEPT
    VESK_PRINTFLIKE(2, 0);

/* Fatal messages: the warning, then the fatal callbacks (newest first), then
 * exit(1). */
VESK_API VESK_NORETURN void vesk_fatal_v1(const char *fmt, ...) VESK_NOEXCEPT VESK_PRINTFLIKE(1, 2);
VESK_API VESK_NORETURN void vesk_fatalx_v1(const char *fmt, ...) VESK_NOEXCEPT
    VESK_PRINTFLIKE(1, 2);
VESK_API VESK_NORETURN void vesk_vfatal_v1(const char *fmt, va_list ap) VESK_NOEXCEPT
    VESK_PRINTFLIKE(1, 0);
VESK_API VESK_NORETURN void vesk_vfatalx_v1(const char *fmt, va_list ap) VESK_NOEXCEPT
    VESK_PRINTFLIKE(1, 0);
VESK_API VESK_NORETURN void vesk_gai_fatal_v1(int errnum, const char *fmt, ...) VESK_NOEXCEPT
    VESK_PRINTFLIKE(2, 3);
VESK_API VESK_NORETURN void vesk_gai_vfatal_v1(int errnum, const char *fmt,
                                               va_list ap) VESK_NOEXCEPT VESK_PRINTFLIKE(2, 0);

/* Returns 0 when added; -1 when already registered or out of memory. */
VESK_API int vesk_fatal_callback_register_v1(vesk_fatal_callback_t func) VESK_NOEXCEPT;
/* Returns 0 when found and removed; -1 when not registered. */
VESK_API int vesk_fatal_callback_deregister_v1(vesk_fatal_callback_t func) VESK_NOEXCEPT;
/* Installs, or with null removes, the conversation hook. */
VESK_API void vesk_warn_set_conv_v1(vesk_conv_t conv) VESK_NOEXCEPT;
/* Installs, or with null removes, the wrap hook. */
VESK_API void vesk_warn_set_wrap_hook_v1(vesk_warn_wrap_hook_t hook) VESK_NOEXCEPT;
/* Returns the message text to use for msg.  There is no catalogue: the
 * result is msg itself; the wrap hook runs around the lookup. */
VESK_API const char *vesk_warn_lookup_v1(const char *domainname, const char *msg) VESK_NOEXCEPT
    VESK_FORMAT_ARG(2);

#ifdef __cplusplus
}
#endif

/*
 * Caller-side forms that also record the message in the debug log: a debug
 * line at warn (or err) priority with the caller's location and subsystem,
 * then the warning (or fatal message).  A file that uses them defines
 * VESK_DEBUG_SUBSYS to its subsystem id first, and includes vesk/debug.h.
 */
#define vesk_warnx(...)                                                          \
    do {                                                                         \
        vesk_debug_printf2_v1(__func__, "", __LINE__,                            \
                              VESK_DEBUG_WARN | VESK_DEBUG_LINENO | VESK_DEBUG_SUBSYS, \
                              __VA_ARGS__);                                      \
        vesk_warnx_v1(__VA_ARGS__);                                              \
    } while (0)
#define vesk_fatalx(...)                                                         \
    do {                                                                         \
        vesk_debug_printf2_v1(__func__, "", __LINE__,                            \
                              VESK_DEBUG_ERROR | VESK_DEBUG_LINENO | VESK_DEBUG_SUBSYS, \
                              __VA_ARGS__);                                      \
        vesk_fatalx_v1(__VA_ARGS__);                                             \
    } while (0)

#endif /* VESK_MESSAGES_H */
