// SPDX-License-Identifier: MIT
// The configuration reader on a file of any content, all directive kinds,
// read twice (the second read replaces what the first stored), with every
// getter and the debug-file lookup in between; then back to the built-in
// state.
#include <cstdint>

#include <vesk/conf.h>

#include "fuzz_support.hpp"
#include "util/conf.hpp"

namespace {

void use_state()
{
    // Read every text the getters hand out, so a stale or freed one shows.
    const char *texts[] = {vesk_conf_askpass_path(), vesk_conf_sesh_path(),
                           vesk_conf_noexec_path(),  vesk_conf_plugin_dir_path(),
                           vesk_conf_devsearch_path()};
    volatile size_t total = 0;
    for (const char *t : texts) {
        while (t != nullptr && *t != '\0')
            total = total + size_t(*t++);
    }
    (void)vesk_conf_developer_mode();
    (void)vesk_conf_disable_coredump();
    (void)vesk_conf_group_source();
    (void)vesk_conf_max_groups();
    (void)vesk_conf_probe_interfaces();
    auto sum = [&](const char *t) {
        while (t != nullptr && *t != '\0')
            total = total + size_t(*t++);
    };
    if (const conf_debug_list *dl = vesk_conf_debugging()) {
        for (const conf_debug_entry *e = dl->first; e != nullptr; e = e->entries.next) {
            sum(e->progname);
            for (const vesk_debug_file *df = e->debug_files.first; df != nullptr;
                 df = df->link.next) {
                sum(df->path);
                sum(df->settings_text);
            }
        }
    }
    if (const plugin_info_list *pl = vesk_conf_plugins()) {
        for (const plugin_entry *e = pl->first; e != nullptr; e = e->entries.next) {
            sum(e->path);
            sum(e->symbol_name);
            for (char **op = e->options; op != nullptr && *op != nullptr; op++)
                sum(*op);
        }
    }
    for (const char *prog : {"vesk", "/usr/bin/vesk", "verify_ifaddrs", ""}) {
        if (vesk_debug_file_list *list = vesk_conf_debug_files_v1(prog)) {
            for (vesk_debug_file *df = list->first; df != nullptr; df = df->link.next) {
                for (const char *t : {df->path, df->settings_text}) {
                    while (t != nullptr && *t != '\0')
                        total = total + size_t(*t++);
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static vesk::fuzz::scratch_file file;
    const char *path = file.write(data, size);
    vesk_conf_read_v1(path, CONF_TYPE_ALL);
    use_state();
    vesk_conf_read_v1(path, CONF_TYPE_ALL);
    use_state();
    vesk::conf::vesk_conf_init(CONF_TYPE_ALL);
    return 0;
}
