// SPDX-License-Identifier: MIT
// The debug framework's settings: the input is one debug-file entry
// ("/path settings").  vesk_debug_parse_flags_v1 splits it into a record;
// the record's path is then pointed at /dev/null (a fuzzed path must not
// create files), and registering an instance parses its settings text.
// Debug lines at every priority and subsystem then go through the settings.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vesk/debug.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string entry(reinterpret_cast<const char *>(data), size);
    vesk_debug_file_list list;
    vesk_debug_file_list_init(&list);
    if (vesk_debug_parse_flags_v1(&list, entry.c_str()) == -1)
        return 0;
    for (vesk_debug_file *df = list.first; df != nullptr; df = df->link.next) {
        if (df->path == nullptr || df->path[0] != '/' || df->settings_text == nullptr)
            std::abort(); // a record must hold an absolute path and settings
        std::free(df->path);
        df->path = strdup("/dev/null");
        if (df->path == nullptr)
            std::abort();
    }
    if (list.first != nullptr) {
        const int instance = vesk_debug_register_v1("debug_fuzz", nullptr, nullptr, &list);
        if (instance >= 0) {
            for (unsigned subsys = 1; subsys <= 15; subsys++) {
                for (unsigned prio = 1; prio <= 8; prio++)
                    vesk_debug_printf2_v1(__func__, "", __LINE__, (subsys << 6) | prio, "%u %u",
                                          subsys, prio);
            }
            vesk_debug_deregister_v1(instance);
        }
    }
    while (vesk_debug_file *df = list.first) {
        vesk_debug_file_list_remove(&list, df);
        std::free(df->path);
        std::free(df->settings_text);
        std::free(df);
    }
    return 0;
}
