/* SPDX-License-Identifier: MIT */
/*
 * Policy module: the hex pair decoder and the module's debug glue.
 */
#ifndef VESK_POLICY_H
#define VESK_POLICY_H

#include <stdbool.h>

#include <vesk/debug.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The module's debug state. */
VESK_API extern int veskers_debug_instance;
VESK_API extern unsigned int veskers_debug_refcnt;
VESK_API extern const char *const veskers_subsystem_names[];
VESK_API extern unsigned int veskers_subsystem_ids[];

/* Ids of the module's subsystems, valid once its instance is registered. */
#define VESKERS_DEBUG_PLUGIN (veskers_subsystem_ids[14])
#define VESKERS_DEBUG_UTIL (veskers_subsystem_ids[17])

/* Decodes two hex digits at s into 0..255, or -1. */
VESK_API int hexchar(const char *s) VESK_NOEXCEPT VESK_NAME(hexchar);
/* Registers the module's debug instance for program with debug_files and
 * empties the list.  False only when the framework reports an error. */
VESK_API bool veskers_debug_register(const char *program, struct vesk_debug_file_list *debug_files)
    VESK_NOEXCEPT;
/* Drops one registration; the last one deregisters the instance. */
VESK_API void veskers_debug_deregister(void) VESK_NOEXCEPT;
/* Parses one "/path settings" entry into debug_files unless the module's
 * instance already exists.  False only on exhausted memory. */
VESK_API bool veskers_debug_parse_flags(struct vesk_debug_file_list *debug_files, const char *entry)
    VESK_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* VESK_POLICY_H */
