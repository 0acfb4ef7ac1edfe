/* SPDX-License-Identifier: MIT */
/*
 * Front-end configuration: built-in paths and settings, the reader of the
 * configuration file that can change them, and the getters.
 */
#ifndef VESK_CONF_H
#define VESK_CONF_H

#include <stdbool.h>

#include <vesk/debug.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of directives, bits of the reader's kinds argument. */
#define CONF_TYPE_DEBUG 0x01
#define CONF_TYPE_PATH 0x02
#define CONF_TYPE_PLUGIN 0x04
#define CONF_TYPE_SET 0x08
#define CONF_TYPE_ALL (CONF_TYPE_DEBUG | CONF_TYPE_PATH | CONF_TYPE_PLUGIN | CONF_TYPE_SET)

#define GROUP_SOURCE_ADAPTIVE 0
#define GROUP_SOURCE_STATIC 1
#define GROUP_SOURCE_DYNAMIC 2

/* The Debug lines of one program. */
struct conf_debug_entry {
    struct {
        struct conf_debug_entry *next;
        struct conf_debug_entry **prev;
    } entries;
    struct vesk_debug_file_list debug_files;
    char *progname;
};
struct conf_debug_list {
    struct conf_debug_entry *first;
    struct conf_debug_entry **last;
};

/* One Plugin line. */
struct plugin_entry {
    struct {
        struct plugin_entry *next;
        struct plugin_entry **prev;
    } entries;
    char *path;
    char *symbol_name;
    char **options;
    unsigned int lineno;
};
struct plugin_info_list {
    struct plugin_entry *first;
    struct plugin_entry **last;
};

/* Reads the configuration file path (null: the default file, which must be
 * a regular file owned by root and writable by nobody else), taking only the
 * directive kinds in the kinds bits.  Returns 1 when read to its end, 0 when
 * not read, -1 after a warning on exhausted memory or when the file could
 * not be read to its end (a read error, a line too long for memory); what
 * was read before the failure stays in effect. */
VESK_API int vesk_conf_read_v1(const char *path, int kinds) VESK_NOEXCEPT;
/* The debug files configured for program (full path or name), or null. */
VESK_API struct vesk_debug_file_list *vesk_conf_debug_files_v1(const char *progname) VESK_NOEXCEPT;
/* Frees every path set from a file and leaves all paths null. */
VESK_API void vesk_conf_clear_paths_v1(void) VESK_NOEXCEPT;

/* Getters; the texts and lists stay owned by the configuration. */
VESK_API const char *vesk_conf_askpass_path(void) VESK_NOEXCEPT;
VESK_API const char *vesk_conf_sesh_path(void) VESK_NOEXCEPT;
VESK_API const char *vesk_conf_noexec_path(void) VESK_NOEXCEPT;
VESK_API const char *vesk_conf_plugin_dir_path(void) VESK_NOEXCEPT;
VESK_API const char *vesk_conf_devsearch_path(void) VESK_NOEXCEPT;
VESK_API int vesk_conf_group_source(void) VESK_NOEXCEPT;
VESK_API int vesk_conf_max_groups(void) VESK_NOEXCEPT;
VESK_API struct plugin_info_list *vesk_conf_plugins(void) VESK_NOEXCEPT;
VESK_API struct conf_debug_list *vesk_conf_debugging(void) VESK_NOEXCEPT;
VESK_API bool vesk_conf_developer_mode(void) VESK_NOEXCEPT;
VESK_API bool vesk_conf_disable_coredump(void) VESK_NOEXCEPT;
VESK_API bool vesk_conf_probe_interfaces(void) VESK_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* VESK_CONF_H */
