/* SPDX-License-Identifier: MIT */
/*
 * Debug framework: instances with their subsystems and debug files, the
 * settings that filter them, debug lines, exec lines and entry/exit traces.
 * With no active instance every call is a no-op that leaves errno alone.
 */
#ifndef VESK_DEBUG_H
#define VESK_DEBUG_H

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <time.h>

#include <vesk/messages.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Priorities, bits 0-3 of a level word. */
#define VESK_DEBUG_CRIT 1
#define VESK_DEBUG_ERROR 2
#define VESK_DEBUG_WARN 3
#define VESK_DEBUG_NOTICE 4
#define VESK_DEBUG_DIAG 5
#define VESK_DEBUG_INFO 6
#define VESK_DEBUG_TRACE 7
#define VESK_DEBUG_DEBUG 8

/* Flags of a level word. */
#define VESK_DEBUG_ERRNO (1 << 4)
#define VESK_DEBUG_LINENO (1 << 5)

/* Ids of the default subsystems: (position + 1) * 64. */
#define VESK_DEBUG_ARGS (1 << 6)
#define VESK_DEBUG_CONV (2 << 6)
#define VESK_DEBUG_EDIT (3 << 6)
#define VESK_DEBUG_EVENT (4 << 6)
#define VESK_DEBUG_EXEC (5 << 6)
#define VESK_DEBUG_HOOKS (6 << 6)
#define VESK_DEBUG_MAIN (7 << 6)
#define VESK_DEBUG_NETIF (8 << 6)
#define VESK_DEBUG_PCOMM (9 << 6)
#define VESK_DEBUG_PLUGIN (10 << 6)
#define VESK_DEBUG_PTY (11 << 6)
#define VESK_DEBUG_SELINUX (12 << 6)
#define VESK_DEBUG_UTIL (13 << 6)
#define VESK_DEBUG_UTMP (14 << 6)

#define VESK_DEBUG_INSTANCE_MAX 10
#define VESK_DEBUG_INSTANCE_INITIALIZER (-1)
#define VESK_DEBUG_INSTANCE_ERROR (-2)

/* The 14 default subsystem names, null-terminated. */
VESK_API extern const char *const vesk_debug_default_subsystems[];

struct vesk_debug_file;

/* Place of a debug file record in its list: the next record, and the address
 * of the previous record's next field (or of the list's first field). */
struct vesk_debug_file_link {
    struct vesk_debug_file *next;
    struct vesk_debug_file **prev;
};

/* One configured debug file; both texts are owned by the record. */
struct vesk_debug_file {
    struct vesk_debug_file_link link;
    char *path;
    char *settings_text;
};

/* Ordered list of debug file records: the first record (null when empty) and
 * the address of the last record's next field. */
struct vesk_debug_file_list {
    struct vesk_debug_file *first;
    struct vesk_debug_file **last;
};

/* Makes list empty. */
static inline void vesk_debug_file_list_init(struct vesk_debug_file_list *list)
{
    list->first = NULL;
    list->last = &list->first;
}

/* Appends file at the tail of list. */
static inline void vesk_debug_file_list_append(struct vesk_debug_file_list *list,
                                               struct vesk_debug_file *file)
{
    file->link.next = NULL;
    file->link.prev = list->last;
    *list->last = file;
    list->last = &file->link.next;
}

/* Unlinks file from list; the record itself is not freed. */
static inline void vesk_debug_file_list_remove(struct vesk_debug_file_list *list,
                                               struct vesk_debug_file *file)
{
    if (file->link.next != NULL)
        file->link.next->link.prev = file->link.prev;
    else
        list->last = file->link.prev;
    *file->link.prev = file->link.next;
}

/*
 * Registry.
 */

/* Registers (or re-registers) program's instance with the subsystem table
 * (null: the default table) and opens debug_files.  ids, one per name, is
 * filled in; it may be null only with the default table.  Makes the instance
 * active.  Returns the slot, -1 when debug_files is null, -2 on failure. */
VESK_API int vesk_debug_register_v1(const char *program, const char *const subsystems[],
                                    unsigned int ids[], struct vesk_debug_file_list *debug_files)
    VESK_NOEXCEPT;
/* Returns the remaining reference count (0 when freed) or -1. */
VESK_API int vesk_debug_deregister_v1(int instance_id) VESK_NOEXCEPT;
/* Returns the lowest slot registered under program, or -1. */
VESK_API int vesk_debug_get_instance_v1(const char *program) VESK_NOEXCEPT;
/* Returns the active slot, or -1. */
VESK_API int vesk_debug_get_active_instance_v1(void) VESK_NOEXCEPT;
/* Makes instance_id active when it lies in -1..last slot; returns the slot
 * that was active before. */
VESK_API int vesk_debug_set_active_instance_v1(int instance_id) VESK_NOEXCEPT;
/* Parses "/path settings" and appends a record to debug_files.  Returns 0
 * (added, or nothing after the blanks), 1 (not a debug file entry) or -1
 * (out of memory). */
VESK_API int vesk_debug_parse_flags_v1(struct vesk_debug_file_list *debug_files, const char *entry)
    VESK_NOEXCEPT;
/* fork(); the child remakes its process id text.  Returns fork's result. */
VESK_API pid_t vesk_debug_fork_v1(void) VESK_NOEXCEPT;
/* Tells the framework that a debug output descriptor moved from ofd to nfd. */
VESK_API void vesk_debug_update_fd_v1(int ofd, int nfd) VESK_NOEXCEPT;
/* Stores the debug descriptor bit set (may be null) in *fds and returns the
 * largest descriptor ever set, or -1. */
VESK_API int vesk_debug_get_fds_v1(unsigned char **fds) VESK_NOEXCEPT;

/*
 * Output.
 */

VESK_API void vesk_debug_printf2_v1(const char *func, const char *file, int line,
                                    unsigned int level, const char *fmt, ...) VESK_NOEXCEPT
    VESK_PRINTFLIKE(5, 6);
VESK_API void vesk_debug_vprintf2_v1(const char *func, const char *file, int line,
                                     unsigned int level, const char *fmt, va_list ap) VESK_NOEXCEPT
    VESK_PRINTFLIKE(5, 0);
/* Writes one debug line to fd with a single writev; errors are ignored. */
VESK_API void vesk_debug_write2_v1(int fd, const char *func, const char *file, int line,
                                   const char *str, int len, int errnum) VESK_NOEXCEPT;
/* Whether any output of the active instance wants a message at level. */
VESK_API bool vesk_debug_wanted_v1(unsigned int level) VESK_NOEXCEPT;
/* Logs "exec path [argv] [envp]" to the wanting outputs. */
VESK_API void vesk_debug_execve2_v1(unsigned int level, const char *path, char *const argv[],
                                    char *const envp[]) VESK_NOEXCEPT;

/* Entry and exit traces, written at level subsys | VESK_DEBUG_TRACE. */
VESK_API void vesk_debug_enter_v1(const char *func, const char *file, int line, unsigned int subsys)
    VESK_NOEXCEPT;
VESK_API void vesk_debug_exit_v1(const char *func, const char *file, int line, unsigned int subsys)
    VESK_NOEXCEPT;
VESK_API void vesk_debug_exit_int_v1(const char *func, const char *file, int line,
                                     unsigned int subsys, int ret) VESK_NOEXCEPT;
VESK_API void vesk_debug_exit_long_v1(const char *func, const char *file, int line,
                                      unsigned int subsys, long ret) VESK_NOEXCEPT;
VESK_API void vesk_debug_exit_id_v1(const char *func, const char *file, int line,
                                    unsigned int subsys, uint32_t ret) VESK_NOEXCEPT;
VESK_API void vesk_debug_exit_size_v1(const char *func, const char *file, int line,
                                      unsigned int subsys, size_t ret) VESK_NOEXCEPT;
VESK_API void vesk_debug_exit_ssize_v1(const char *func, const char *file, int line,
                                       unsigned int subsys, ssize_t ret) VESK_NOEXCEPT;
VESK_API void vesk_debug_exit_time_v1(const char *func, const char *file, int line,
                                      unsigned int subsys, int64_t ret) VESK_NOEXCEPT;
/* Only bit 0 of ret counts: 2 shows "false". */
VESK_API void vesk_debug_exit_bool_v1(const char *func, const char *file, int line,
                                      unsigned int subsys, int ret) VESK_NOEXCEPT;
VESK_API void vesk_debug_exit_str_v1(const char *func, const char *file, int line,
                                     unsigned int subsys, const char *ret) VESK_NOEXCEPT;
VESK_API void vesk_debug_exit_str_masked_v1(const char *func, const char *file, int line,
                                            unsigned int subsys, const char *ret) VESK_NOEXCEPT;
VESK_API void vesk_debug_exit_ptr_v1(const char *func, const char *file, int line,
                                     unsigned int subsys, const void *ret) VESK_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* VESK_DEBUG_H */
