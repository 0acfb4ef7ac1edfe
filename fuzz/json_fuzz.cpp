// The I/O-log JSON parser on any input; then, as verify_logjson does, every
// item written back through the JSON writer (indented and compact), every
// array turned into a string vector, and the tree released.  The same input
// also goes through the event-log record reader.
#include <cstdint>
#include <cstdlib>

#include <vesk/iolog.h>
#include <vesk/json.h>

#include "fuzz_support.hpp"

namespace {

bool write_items(vesk_json *json, const json_container *c)
{
    for (const json_item *item = c->items.first; item != nullptr; item = item->next) {
        json_value v{};
        v.type = item->type;
        switch (item->type) {
        case JSON_OBJECT:
            if (!vesk_json_open_object_v1(json, item->name) || !write_items(json, &item->u.child) ||
                !vesk_json_close_object_v1(json))
                return false;
            continue;
        case JSON_ARRAY:
            if (!vesk_json_open_array_v1(json, item->name) || !write_items(json, &item->u.child) ||
                !vesk_json_close_array_v1(json))
                return false;
            continue;
        case JSON_STRING:
            v.u.string = item->u.string;
            break;
        case JSON_ID:
            v.u.id = item->u.id;
            break;
        case JSON_NUMBER:
            v.u.number = item->u.number;
            break;
        case JSON_BOOL:
            v.u.boolean = item->u.boolean;
            break;
        case JSON_NULL:
            break;
        default:
            std::abort(); // the parser made an item of no known type
        }
        if (!vesk_json_add_value_v1(json, item->name, &v))
            return false;
    }
    return true;
}

void write_tree(const json_container *root, bool compact)
{
    vesk_json json;
    if (!vesk_json_init_v1(&json, 4, compact, false))
        return;
    write_items(&json, root);
    // The text must be what the writer says it is.
    const char *buf = vesk_json_get_buf_v1(&json);
    const uint32_t len = vesk_json_get_len_v1(&json);
    if (buf != nullptr && buf[len] != '\0')
        std::abort();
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
