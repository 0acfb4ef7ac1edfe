// SPDX-License-Identifier: MIT
// Internal pieces of the configuration reader, declared for the tests: the
// directive parsers, the setters and the reset.  Each takes the entry text
// (the rest of the line after the keyword or setting name and its blanks),
// the file's path and the line number.
#pragma once

namespace vesk::conf {

// Debug program debug-file settings...: appends the debug file to the
// program's entry.  1 added, 0 too few words, -1 out of memory.
int parse_debug(const char *entry, const char *file, unsigned int lineno) noexcept;
// Path name [value...]: replaces the named path (null without a value).
// 1 set, 0 no or unknown name, -1 out of memory.
int parse_path(const char *entry, const char *file, unsigned int lineno) noexcept;
// Plugin symbol path [option ...]: appends a plugin entry.  1 added, 0 too
// few words, -1 out of memory.
int parse_plugin(const char *entry, const char *file, unsigned int lineno) noexcept;
// Set name value...: runs the named setting's setter and returns its result
// (1 stored, 0 rejected); 0 for an unknown name.
int parse_variable(const char *entry, const char *file, unsigned int lineno) noexcept;

// Setters: 1 when the value was stored, 0 (after a warning) when rejected.
int set_var_developer_mode(const char *value, const char *file, unsigned int lineno) noexcept;
int set_var_disable_coredump(const char *value, const char *file, unsigned int lineno) noexcept;
int set_var_group_source(const char *value, const char *file, unsigned int lineno) noexcept;
int set_var_max_groups(const char *value, const char *file, unsigned int lineno) noexcept;
int set_var_probe_interfaces(const char *value, const char *file, unsigned int lineno) noexcept;

// Puts the state of each kind in kinds (CONF_TYPE_* bits) back to its
// built-in value, freeing what the file had added.
void vesk_conf_init(int kinds) noexcept;

} // namespace vesk::conf
