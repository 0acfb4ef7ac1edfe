// Placeholder configuration: the built-in values and their getters; the
// file reader comes with the configuration work.
#include <vesk/conf.h>

#include "vesk_paths.h"

namespace {

struct conf_path_entry {
    const char *name;
    unsigned int name_len;
    bool dynamic;
    const char *value;
};

conf_path_entry path_table[] = {
    {"askpass", 7, false, nullptr},
    {"sesh", 4, false, nullptr},
    {"noexec", 6, false, VESK_NOEXEC_PATH},
    {"plugin_dir", 10, false, VESK_PLUGIN_DIR},
    {"devsearch", 9, false, "/dev/pts:/dev/vt:/dev/term:/dev/zcons:/dev/pty:/dev/"},
    {nullptr, 0, false, nullptr},
};

conf_debug_list debugging = {nullptr, &debugging.first};
plugin_info_list plugins = {nullptr, &plugins.first};

} // namespace

extern "C" {

const char *vesk_conf_askpass_path(void) noexcept { return path_table[0].value; }
const char *vesk_conf_sesh_path(void) noexcept { return path_table[1].value; }
const char *vesk_conf_noexec_path(void) noexcept { return path_table[2].value; }
const char *vesk_conf_plugin_dir_path(void) noexcept { return path_table[3].value; }
const char *vesk_conf_devsearch_path(void) noexcept { return path_table[4].value; }
int vesk_conf_group_source(void) noexcept { return GROUP_SOURCE_ADAPTIVE; }
int vesk_conf_max_groups(void) noexcept { return -1; }
struct plugin_info_list *vesk_conf_plugins(void) noexcept { return &plugins; }
struct conf_debug_list *vesk_conf_debugging(void) noexcept { return &debugging; }
bool vesk_conf_developer_mode(void) noexcept { return false; }
bool vesk_conf_disable_coredump(void) noexcept { return true; }
bool vesk_conf_probe_interfaces(void) noexcept { return true; }

int vesk_conf_read_v1(const char *, int) noexcept { return 0; }
struct vesk_debug_file_list *vesk_conf_debug_files_v1(const char *) noexcept { return nullptr; }
void vesk_conf_clear_paths_v1(void) noexcept {}

} // extern "C"
