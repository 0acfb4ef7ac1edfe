// SPDX-License-Identifier: MIT
// The walk that feeds an item tree to the JSON writer, in the order and
// with the names the parser found.
#include <vesk/iolog.h>
#include <vesk/json.h>
#include <vesk/messages.h>

namespace {

bool print_items(vesk_json *jsonc, const json_container *object);

// Feeds one item to the writer.  False after a warning, or quietly when a
// nested walk has already warned.
bool print_item(vesk_json *jsonc, const json_item *item)
{
    json_value value{};
    value.type = item->type;
    bool ok = false;
    switch (item->type) {
    case JSON_STRING:
        value.u.string = item->u.string;
        ok = vesk_json_add_value_v1(jsonc, item->name, &value);
        break;
    case JSON_NUMBER:
        value.u.number = item->u.number;
        ok = vesk_json_add_value_v1(jsonc, item->name, &value);
        break;
    case JSON_BOOL:
        value.u.boolean = item->u.boolean;
        ok = vesk_json_add_value_v1(jsonc, item->name, &value);
        break;
    case JSON_NULL:
        ok = vesk_json_add_value_v1(jsonc, item->name, &value);
        break;
    case JSON_OBJECT:
    case JSON_ARRAY: {
        const bool is_object = item->type == JSON_OBJECT;
        if (!(is_object ? vesk_json_open_object_v1 : vesk_json_open_array_v1)(jsonc, item->name))
            break;
        if (!print_items(jsonc, &item->u.child))
            return false;
        ok = (is_object ? vesk_json_close_object_v1 : vesk_json_close_array_v1)(jsonc);
        break;
    }
    default:
        vesk_warnx_v1("unsupported JSON type %d", item->type);
        return false;
    }
    if (!ok)
        vesk_warnx_v1("%s: %s", "json_print_object", "unable to allocate memory");
    return ok;
}

bool print_items(vesk_json *jsonc, const json_container *object)
{
    for (const json_item *item = object->items.first; item != nullptr; item = item->next) {
        if (!print_item(jsonc, item))
            return false;
    }
    return true;
}

} // namespace

extern "C" {

bool json_print_object(vesk_json *jsonc, const json_container *object) noexcept
{
    return print_items(jsonc, object);
}

} // extern "C"
