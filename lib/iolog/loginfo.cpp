// Event-log record of one logged command: reads an I/O log's JSON
// description and stores each known member of its top-level object into an
// iolog_loginfo through a table of keys.
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <vesk/compat.h>
#include <vesk/debug.h>
#include <vesk/iolog.h>
#include <vesk/messages.h>

#include "iolog/loginfo.hpp"
#include "util/trace.hpp"

#define VESK_DEBUG_SUBSYS VESK_DEBUG_UTIL

namespace {

constexpr unsigned int debug_warn = VESK_DEBUG_WARN | VESK_DEBUG_LINENO | VESK_DEBUG_UTIL;
constexpr unsigned int debug_err = VESK_DEBUG_ERROR | VESK_DEBUG_LINENO | VESK_DEBUG_UTIL;

void free_strvec(char **vec)
{
    if (vec == nullptr)
        return;
    for (char **p = vec; *p != nullptr; p++)
        std::free(*p);
    std::free(vec);
}

// Moves the item's text into *field after releasing the old text.  The item
// keeps a null string, so releasing the tree leaves the text alone.
bool move_text(const char *func, json_item *item, char **field)
{
    vesk::trace tr(func, VESK_DEBUG_UTIL);
    std::free(*field);
    *field = item->u.string;
    item->u.string = nullptr;
    return tr.ret_bool(true);
}

// Replaces *field by the array's texts, moved out of the items.
bool move_strvec(const char *func, json_item *item, char ***field)
{
    vesk::trace tr(func, VESK_DEBUG_UTIL);
    free_strvec(*field);
    *field = json_array_to_strvec(&item->u.child);
    return tr.ret_bool(*field != nullptr);
}

// Ids arrive as JSON numbers (the parser makes no JSON_ID items); like a
// cast to uid_t, only the low 32 bits count.
uint32_t item_id(const json_item *item)
{
    if (item->type == JSON_ID)
        return item->u.id;
    return static_cast<uint32_t>(item->u.number);
}

bool json_store_columns(json_item *item, iolog_loginfo *li)
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    if (item->u.number <= 0 || item->u.number > INT_MAX) {
        vesk_debug_printf2_v1(__func__, "", __LINE__, debug_err, "tty cols %lld: out of range",
                              static_cast<long long>(item->u.number));
        li->columns = 0;
        return tr.ret_bool(false);
    }
    li->columns = static_cast<int>(item->u.number);
    return tr.ret_bool(true);
}

bool json_store_lines(json_item *item, iolog_loginfo *li)
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    if (item->u.number <= 0 || item->u.number > INT_MAX) {
        vesk_debug_printf2_v1(__func__, "", __LINE__, debug_err, "tty lines %lld: out of range",
                              static_cast<long long>(item->u.number));
        li->lines = 0;
        return tr.ret_bool(false);
    }
    li->lines = static_cast<int>(item->u.number);
    return tr.ret_bool(true);
}

bool json_store_runuid(json_item *item, iolog_loginfo *li)
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    li->runuid = item_id(item);
    return tr.ret_bool(true);
}

bool json_store_rungid(json_item *item, iolog_loginfo *li)
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    li->rungid = item_id(item);
    return tr.ret_bool(true);
}

// A description may carry further timing members; only these two are kept,
// and a missing or non-numeric one leaves its field as it was.
bool json_store_timestamp(json_item *item, iolog_loginfo *li)
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    for (json_item *m = item->u.child.items.first; m != nullptr; m = m->next) {
        if (m->type != JSON_NUMBER || m->name == nullptr)
            continue;
        const std::string_view name = m->name;
        if (name == "seconds")
            li->timestamp_sec = m->u.number;
        else if (name == "nanoseconds")
            li->timestamp_nsec = m->u.number;
    }
    return tr.ret_bool(true);
}

bool json_store_runargv(json_item *item, iolog_loginfo *li)
{
    return move_strvec(__func__, item, &li->runargv);
}
bool json_store_runenv(json_item *item, iolog_loginfo *li)
{
    return move_strvec(__func__, item, &li->runenv);
}
bool json_store_command(json_item *item, iolog_loginfo *li)
{
    return move_text(__func__, item, &li->command);
}
bool json_store_rungroup(json_item *item, iolog_loginfo *li)
{
    return move_text(__func__, item, &li->rungroup);
}
bool json_store_runuser(json_item *item, iolog_loginfo *li)
{
    return move_text(__func__, item, &li->runuser);
}
bool json_store_runchroot(json_item *item, iolog_loginfo *li)
{
    return move_text(__func__, item, &li->runchroot);
}
bool json_store_runcwd(json_item *item, iolog_loginfo *li)
{
    return move_text(__func__, item, &li->runcwd);
}
bool json_store_submitcwd(json_item *item, iolog_loginfo *li)
{
    return move_text(__func__, item, &li->submitcwd);
}
bool json_store_submithost(json_item *item, iolog_loginfo *li)
{
    return move_text(__func__, item, &li->submithost);
}
bool json_store_submituser(json_item *item, iolog_loginfo *li)
{
    return move_text(__func__, item, &li->submituser);
}
bool json_store_ttyname(json_item *item, iolog_loginfo *li)
{
    return move_text(__func__, item, &li->ttyname);
}

struct loginfo_key {
    std::string_view name;
    int type;
    bool (*store)(json_item *, iolog_loginfo *);
};

// Searched in order; the first exact match wins.
constexpr std::array<loginfo_key, 16> loginfo_keys = {{
    {"columns", JSON_NUMBER, json_store_columns},
    {"command", JSON_STRING, json_store_command},
    {"lines", JSON_NUMBER, json_store_lines},
    {"runargv", JSON_ARRAY, json_store_runargv},
    {"runenv", JSON_ARRAY, json_store_runenv},
    {"rungid", JSON_ID, json_store_rungid},
    {"rungroup", JSON_STRING, json_store_rungroup},
    {"runuid", JSON_ID, json_store_runuid},
    {"runuser", JSON_STRING, json_store_runuser},
    {"runchroot", JSON_STRING, json_store_runchroot},
    {"runcwd", JSON_STRING, json_store_runcwd},
    {"submitcwd", JSON_STRING, json_store_submitcwd},
    {"submithost", JSON_STRING, json_store_submithost},
    {"submituser", JSON_STRING, json_store_submituser},
    {"timestamp", JSON_OBJECT, json_store_timestamp},
    {"ttyname", JSON_STRING, json_store_ttyname},
}};

const loginfo_key *find_key(std::string_view name)
{
    for (const auto &key : loginfo_keys) {
        if (key.name == name)
            return &key;
    }
    return nullptr;
}

bool type_matches(const loginfo_key &key, int type)
{
    return type == key.type || (key.type == JSON_ID && type == JSON_NUMBER);
}

} // namespace

bool iolog_parse_json_object(json_container *root, iolog_loginfo *li) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);

    json_item *top = root->items.first;
    if (top == nullptr) {
        vesk_warnx(vesk_warn_lookup_v1(nullptr, "%s"),
                   vesk_warn_lookup_v1(nullptr, "missing JSON_OBJECT"));
        return tr.ret_bool(false);
    }
    if (top->type != JSON_OBJECT) {
        vesk_warnx(vesk_warn_lookup_v1(nullptr, "expected JSON_OBJECT, got %d"), top->type);
        return tr.ret_bool(false);
    }

    for (json_item *item = top->u.child.items.first; item != nullptr; item = item->next) {
        // The parser lets an array stand unnamed inside an object.
        if (item->name == nullptr) {
            vesk_debug_printf2_v1(__func__, "", __LINE__, debug_warn, "%s: missing object name",
                                  __func__);
            return tr.ret_bool(false);
        }
        const loginfo_key *key = find_key(item->name);
        if (key == nullptr) {
            vesk_debug_printf2_v1(__func__, "", __LINE__, debug_warn, "%s: unknown key %s",
                                  __func__, item->name);
            continue;
        }
        if (!type_matches(*key, item->type)) {
            vesk_debug_printf2_v1(__func__, "", __LINE__, debug_warn,
                                  "%s: key mismatch %s type %d, expected %d", __func__, item->name,
                                  item->type, key->type);
            return tr.ret_bool(false);
        }
        if (!key->store(item, li)) {
            vesk_debug_printf2_v1(__func__, "", __LINE__, debug_err, "unable to store %s",
                                  item->name);
            return tr.ret_bool(false);
        }
    }

    // The description keeps the command path and its arguments apart; the
    // record's command is the whole line, argv[0] left out as the path
    // already names the program.
    if (li->command != nullptr && li->runargv != nullptr && li->runargv[0] != nullptr) {
        size_t size = std::strlen(li->command) + 1;
        for (char **av = li->runargv + 1; *av != nullptr; av++)
            size += std::strlen(*av) + 1;
        auto *line = static_cast<char *>(std::malloc(size));
        if (line == nullptr) {
            vesk_warnx(vesk_warn_lookup_v1(nullptr, "%s: %s"), __func__,
                       vesk_warn_lookup_v1(nullptr, "unable to allocate memory"));
            return tr.ret_bool(false);
        }
        bool fits = strlcpy(line, li->command, size) < size;
        for (char **av = li->runargv + 1; fits && *av != nullptr; av++)
            fits = strlcat(line, " ", size) < size && strlcat(line, *av, size) < size;
        if (!fits) {
            std::free(line);
            vesk_fatalx(vesk_warn_lookup_v1(nullptr, "internal error, %s overflow"), __func__);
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
    for (char *text : {li->command, li->submitcwd, li->runchroot, li->runcwd, li->rungroup,
                       li->runuser, li->submithost, li->submituser, li->ttyname})
        std::free(text);
    free_strvec(li->runargv);
    free_strvec(li->runenv);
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
