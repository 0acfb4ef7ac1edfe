// SPDX-License-Identifier: MIT
// Event-log record of one logged command: reads an I/O log's JSON
// description and stores each known member of its top-level object into an
// iolog_loginfo through a table of keys.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <variant>

#include <vesk/debug.h>
#include <vesk/iolog.h>
#include <vesk/messages.h>

#include "iolog/loginfo.hpp"
#include "util/compat.hpp"
#include "util/raii.hpp"
#include "util/trace.hpp"

#define VESK_DEBUG_SUBSYS VESK_DEBUG_UTIL

namespace {

constexpr unsigned int debug_warn = VESK_DEBUG_WARN | VESK_DEBUG_LINENO | VESK_DEBUG_UTIL;
constexpr unsigned int debug_err = VESK_DEBUG_ERROR | VESK_DEBUG_LINENO | VESK_DEBUG_UTIL;

// Where a member of the description goes in the record.  The kind of the
// member pointer decides how a value is stored there and whether the record
// owns memory there: a text and a vector are moved out of the parsed tree
// and freed with the record.
using text_member = char *iolog_loginfo::*;
using strvec_member = char **iolog_loginfo::*;
using id_member = uint32_t iolog_loginfo::*;
// A terminal size, 1..INT_MAX; label names it in the debug message.
struct tty_size_member {
    int iolog_loginfo::*member;
    const char *label;
};
// std::monostate: nothing is stored by kind; the row's store does it all.
using record_member =
    std::variant<std::monostate, text_member, strvec_member, id_member, tty_size_member>;

using store_fn = bool (*)(json_item *, iolog_loginfo *);

// One member of the description: its key, the name its store traces
// under, the JSON type it must have (JSON_ID takes a number too), where it
// goes, and a store of its own where the member's kind does not say how.
struct loginfo_field {
    std::string_view name;
    const char *store_name;
    int type;
    record_member member;
    store_fn store = nullptr;
};

// A description may carry further timing members; only these two are kept,
// and a missing or non-numeric one leaves its field as it was.
bool store_timestamp(json_item *item, iolog_loginfo *li)
{
    for (json_item *m = item->u.child.items.first; m != nullptr; m = m->next) {
        if (m->type != JSON_NUMBER || m->name == nullptr)
            continue;
        const std::string_view name = m->name;
        if (name == "seconds")
            li->timestamp_sec = m->u.number;
        else if (name == "nanoseconds")
            li->timestamp_nsec = m->u.number;
    }
    return true;
}

// Searched in order; the first exact match wins.  A new member of the
// record is a field of struct iolog_loginfo and a row here.
constexpr auto loginfo_fields = std::to_array<loginfo_field>({
    {"columns", "json_store_columns", JSON_NUMBER,
     tty_size_member{&iolog_loginfo::columns, "cols"}},
    {"command", "json_store_command", JSON_STRING, &iolog_loginfo::command},
    {"lines", "json_store_lines", JSON_NUMBER, tty_size_member{&iolog_loginfo::lines, "lines"}},
    {"runargv", "json_store_runargv", JSON_ARRAY, &iolog_loginfo::runargv},
    {"runenv", "json_store_runenv", JSON_ARRAY, &iolog_loginfo::runenv},
    {"rungid", "json_store_rungid", JSON_ID, &iolog_loginfo::rungid},
    {"rungroup", "json_store_rungroup", JSON_STRING, &iolog_loginfo::rungroup},
    {"runuid", "json_store_runuid", JSON_ID, &iolog_loginfo::runuid},
    {"runuser", "json_store_runuser", JSON_STRING, &iolog_loginfo::runuser},
    {"runchroot", "json_store_runchroot", JSON_STRING, &iolog_loginfo::runchroot},
    {"runcwd", "json_store_runcwd", JSON_STRING, &iolog_loginfo::runcwd},
    {"submitcwd", "json_store_submitcwd", JSON_STRING, &iolog_loginfo::submitcwd},
    {"submithost", "json_store_submithost", JSON_STRING, &iolog_loginfo::submithost},
    {"submituser", "json_store_submituser", JSON_STRING, &iolog_loginfo::submituser},
    {"timestamp", "json_store_timestamp", JSON_OBJECT, std::monostate{}, store_timestamp},
    {"ttyname", "json_store_ttyname", JSON_STRING, &iolog_loginfo::ttyname},
});
// Each store traces as json_store_<key>.
static_assert(std::all_of(loginfo_fields.begin(), loginfo_fields.end(),
                          [](const loginfo_field &field) {
                              constexpr std::string_view prefix = "json_store_";
                              const std::string_view store = field.store_name;
                              return store.starts_with(prefix) &&
                                     store.substr(prefix.size()) == field.name;
                          }));

// Ids arrive as JSON numbers (the parser makes no JSON_ID items); like a
// cast to uid_t, only the low 32 bits count.
uint32_t item_id(const json_item *item)
{
    if (item->type == JSON_ID)
        return item->u.id;
    return static_cast<uint32_t>(item->u.number);
}

// Stores item into the member that the field names, by the member's kind;
// func is the store's name for the debug log.  A text or vector already
// there is released first; the tree's item keeps a null string, so
// releasing the tree leaves the moved text alone.
bool store_member(const char *func, const loginfo_field &field, json_item *item,
                  iolog_loginfo *li)
{
    if (const auto *text = std::get_if<text_member>(&field.member)) {
        std::free(li->**text);
        li->**text = item->u.string;
        item->u.string = nullptr;
        return true;
    }
    if (const auto *vec = std::get_if<strvec_member>(&field.member)) {
        vesk::free_strvec(li->**vec);
        li->**vec = json_array_to_strvec(&item->u.child);
        return li->**vec != nullptr;
    }
    if (const auto *id = std::get_if<id_member>(&field.member)) {
        li->**id = item_id(item);
        return true;
    }
    if (const auto *size = std::get_if<tty_size_member>(&field.member)) {
        if (item->u.number <= 0 || item->u.number > INT_MAX) {
            vesk_debug_printf2_v1(func, "", __LINE__, debug_err,
                                  "tty %s %lld: out of range", size->label,
                                  static_cast<long long>(item->u.number));
            li->*size->member = 0;
            return false;
        }
        li->*size->member = static_cast<int>(item->u.number);
        return true;
    }
    return true;
}

// The row of loginfo_fields whose key is name, or loginfo_fields.size().
size_t find_field(std::string_view name)
{
    size_t row = 0;
    while (row < loginfo_fields.size() && loginfo_fields[row].name != name)
        row++;
    return row;
}

// Stores item by the field in row, traced under the store's name.
bool store_field(size_t row, json_item *item, iolog_loginfo *li)
{
    const loginfo_field &field = loginfo_fields[row];
    const char *func = field.store_name;
    vesk::trace tr(func, VESK_DEBUG_UTIL);
    const bool ok =
        field.store != nullptr ? field.store(item, li) : store_member(func, field, item, li);
    return tr.ret_bool(ok);
}

bool type_matches(const loginfo_field &field, int type)
{
    return type == field.type || (field.type == JSON_ID && type == JSON_NUMBER);
}

// The whole command line in a new malloc'd text: command, then argv[1],
// argv[2], ... each after one blank (argv[0] is left out, as the command
// path already names the program).  Returns null when it cannot be
// allocated.
char *join_command_line(const char *command, char *const *argv)
{
    size_t size = std::strlen(command) + 1;
    for (char *const *av = argv + 1; *av != nullptr; av++)
        size += std::strlen(*av) + 1;
    auto *line = static_cast<char *>(std::malloc(size));
    if (line == nullptr)
        return nullptr;
    bool fits = vesk::compat::strlcpy(line, command, size) < size;
    for (char *const *av = argv + 1; fits && *av != nullptr; av++)
        fits = vesk::compat::strlcat(line, " ", size) < size &&
               vesk::compat::strlcat(line, *av, size) < size;
    if (!fits) {
        std::free(line);
        vesk_fatalx(vesk_warn_lookup_v1(nullptr, "internal error, %s overflow"),
                    "iolog_parse_json_object");
    }
    return line;
}

} // namespace

json_item *iolog_json_top_object(json_container *root) noexcept
{
    json_item *top = root->items.first;
    if (top == nullptr) {
        // An empty or blank file holds no description at all.
        vesk_warnx(vesk_warn_lookup_v1(nullptr, "%s"),
                   vesk_warn_lookup_v1(nullptr, "missing JSON_OBJECT"));
        return nullptr;
    }
    if (top->type != JSON_OBJECT) {
        vesk_warnx(vesk_warn_lookup_v1(nullptr, "expected JSON_OBJECT, got %d"), top->type);
        return nullptr;
    }
    return top;
}

bool iolog_parse_json_object(json_container *root, iolog_loginfo *li) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);

    json_item *top = iolog_json_top_object(root);
    if (top == nullptr)
        return tr.ret_bool(false);

    for (json_item *item = top->u.child.items.first; item != nullptr; item = item->next) {
        // The parser lets an array stand unnamed inside an object.
        if (item->name == nullptr) {
            vesk_debug_printf2_v1(__func__, "", __LINE__, debug_warn, "%s: missing object name",
                                  __func__);
            return tr.ret_bool(false);
        }
        const size_t row = find_field(item->name);
        if (row == loginfo_fields.size()) {
            vesk_debug_printf2_v1(__func__, "", __LINE__, debug_warn, "%s: unknown key %s",
                                  __func__, item->name);
            continue;
        }
        const loginfo_field &field = loginfo_fields[row];
        if (!type_matches(field, item->type)) {
            vesk_debug_printf2_v1(__func__, "", __LINE__, debug_warn,
                                  "%s: key mismatch %s type %d, expected %d", __func__, item->name,
                                  item->type, field.type);
            return tr.ret_bool(false);
        }
        if (!store_field(row, item, li)) {
            vesk_debug_printf2_v1(__func__, "", __LINE__, debug_err, "unable to store %s",
                                  item->name);
            return tr.ret_bool(false);
        }
    }

    // The description keeps the command path and its arguments apart; the
    // record's command is the whole line.
    if (li->command != nullptr && li->runargv != nullptr && li->runargv[0] != nullptr) {
        char *line = join_command_line(li->command, li->runargv);
        if (line == nullptr) {
            vesk_warnx(vesk_warn_lookup_v1(nullptr, "%s: %s"), __func__,
                       vesk_warn_lookup_v1(nullptr, "unable to allocate memory"));
            return tr.ret_bool(false);
        }
        std::free(li->command);
        li->command = line;
    }

    return tr.ret_bool(true);
}

extern "C" {

void iolog_loginfo_init(iolog_loginfo *li) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    *li = iolog_loginfo{};
    tr.ret_void();
}

void iolog_loginfo_free(iolog_loginfo *li) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    for (const auto &field : loginfo_fields) {
        if (const auto *text = std::get_if<text_member>(&field.member))
            std::free(li->**text);
        else if (const auto *vec = std::get_if<strvec_member>(&field.member))
            vesk::free_strvec(li->**vec);
    }
    *li = iolog_loginfo{};
    tr.ret_void();
}

bool iolog_parse_loginfo_json(FILE *fp, const char *filename, iolog_loginfo *li) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    json_container root;
    if (!iolog_parse_json(fp, filename, &root))
        return tr.ret_bool(false);
    const bool ok = iolog_parse_json_object(&root, li);
    free_json_items(&root.items);
    return tr.ret_bool(ok);
}

} // extern "C"
