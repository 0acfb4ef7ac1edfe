// SPDX-License-Identifier: MIT
// The I/O-log JSON parser on any input; then, as verify_logjson does, every
// item written back through the JSON writer (indented and compact, kept in
// its buffer and handed to a sink, which must give the same text), every
// array turned into a string vector, and the tree released.  The same input
// also goes through the event-log record reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <vesk/iolog.h>
#include <vesk/json.h>

#include "fuzz_support.hpp"

namespace {

// Appends what a writer's sink is handed to a std::string.
void append_text(const char *text, size_t len, void *closure)
{
    static_cast<std::string *>(closure)->append(text, len);
}

void write_tree(const json_container *root, bool compact)
{
    vesk_json json;
    if (!vesk_json_init_v1(&json, 4, compact, false))
        return;
    // Every item the parser makes is one the writer takes, and inputs this
    // small never fill the buffer: a failed walk is a finding.
    if (!json_print_object(&json, root))
        std::abort();
    // The text must be what the writer says it is.
    const char *buf = vesk_json_get_buf_v1(&json);
    const uint32_t len = vesk_json_get_len_v1(&json);
    if (buf != nullptr && buf[len] != '\0')
        std::abort();

    // Through a sink, part after part, the text must be the same.
    vesk_json sunk;
    if (vesk_json_init_v1(&sunk, 4, compact, false)) {
        std::string parts;
        vesk_json_set_sink_v1(&sunk, append_text, &parts);
        if (!json_print_object(&sunk, root))
            std::abort();
        vesk_json_flush_v1(&sunk);
        if (parts != std::string(buf, len) || vesk_json_get_len_v1(&sunk) != 0)
            std::abort();
        vesk_json_free_v1(&sunk);
    }
    vesk_json_free_v1(&json);
}

void strvec_every_array(json_container *c)
{
    for (json_item *item = c->items.first; item != nullptr; item = item->next) {
        if (item->type != JSON_OBJECT && item->type != JSON_ARRAY)
            continue;
        strvec_every_array(&item->u.child);
        if (item->type != JSON_ARRAY)
            continue;
        if (char **vec = json_array_to_strvec(&item->u.child)) {
            for (char **p = vec; *p != nullptr; p++)
                std::free(*p);
            std::free(vec);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        vesk::fuzz::file_ptr fp = vesk::fuzz::open_input(data, size);
        json_container root;
        if (fp != nullptr && iolog_parse_json(fp.get(), "fuzz.json", &root)) {
            write_tree(&root, false);
            write_tree(&root, true);
            strvec_every_array(&root);
            free_json_items(&root.items);
        }
    }
    {
        vesk::fuzz::file_ptr fp = vesk::fuzz::open_input(data, size);
        iolog_loginfo li;
        iolog_loginfo_init(&li);
        if (fp != nullptr)
            iolog_parse_loginfo_json(fp.get(), "fuzz.json", &li);
        iolog_loginfo_free(&li);
    }
    return 0;
}
