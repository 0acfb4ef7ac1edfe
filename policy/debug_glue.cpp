// SPDX-License-Identifier: MIT
// The policy module's own debug instance: registration with its subsystem
// table, reference-counted release, and the guarded settings parser.
#include <cstdlib>

#include <vesk/policy.h>

#include "util/trace.hpp"

extern "C" {

int veskers_debug_instance = VESK_DEBUG_INSTANCE_INITIALIZER;
unsigned int veskers_debug_refcnt;

const char *const veskers_subsystem_names[] = {
    "alias", "audit",  "auth",   "defaults", "env",   "event",  "ldap",
    "logging", "main", "match",  "netif",    "nss",   "parser", "perms",
    "plugin", "rbtree", "sssd",  "util",     nullptr,
};

// Filled in by the framework when the instance is registered; 0 before,
// which no output ever wants.
unsigned int veskers_subsystem_ids[18];

} // extern "C"

namespace {

// Takes every record off debug_files and frees it; the head stays the
// caller's, empty.
void free_debug_files(vesk_debug_file_list *debug_files) noexcept
{
    while (debug_files->first != nullptr) {
        vesk_debug_file *file = debug_files->first;
        vesk_debug_file_list_remove(debug_files, file);
        std::free(file->path);
        std::free(file->settings_text);
        std::free(file);
    }
}

} // namespace

extern "C" bool veskers_debug_register(const char *program,
                                       struct vesk_debug_file_list *debug_files) noexcept
{
    int instance = veskers_debug_instance;
    if (debug_files != nullptr && debug_files->first != nullptr) {
        if (program != nullptr)
            instance = vesk_debug_register_v1(program, veskers_subsystem_names,
                                              veskers_subsystem_ids, debug_files);
        free_debug_files(debug_files);
    }
    if (instance == VESK_DEBUG_INSTANCE_ERROR)
        return false;
    if (instance != VESK_DEBUG_INSTANCE_INITIALIZER) {
        veskers_debug_instance = instance;
        vesk_debug_set_active_instance_v1(instance);
        veskers_debug_refcnt++;
    }
    return true;
}

extern "C" void veskers_debug_deregister(void) noexcept
{
    vesk::trace tr(__func__, VESKERS_DEBUG_PLUGIN);
    if (veskers_debug_refcnt == 0)
        return;
    // Written now: after the last release the instance may be gone.
    tr.ret_void();
    if (--veskers_debug_refcnt > 0)
        return;
    // Other users of the same instance keep it, and its number, alive.
    if (vesk_debug_deregister_v1(veskers_debug_instance) <= 0)
        veskers_debug_instance = VESK_DEBUG_INSTANCE_INITIALIZER;
}

extern "C" bool veskers_debug_parse_flags(struct vesk_debug_file_list *debug_files,
                                          const char *entry) noexcept
{
    // Once the instance exists its debug files are settled.
    if (veskers_debug_instance != VESK_DEBUG_INSTANCE_INITIALIZER)
        return true;
    return vesk_debug_parse_flags_v1(debug_files, entry) != -1;
}
