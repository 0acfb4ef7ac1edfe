// JSON writer: members of an object as indented or compact text in a buffer
// that starts at 64 KiB and doubles.
//
// Each writing operation first checks whether its whole output, at its
// longest, fits in the buffer as it is; then it writes straight into the
// buffer.  Only when it might not fit does it take the piece-by-piece path,
// which grows the buffer exactly where appending each piece in turn would,
// and leaves the same partial text behind when growing fails.
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <vesk/debug.h>
#include <vesk/json.h>
#include <vesk/util.h>

#include "util/trace.hpp"

#define VESK_DEBUG_SUBSYS VESK_DEBUG_UTIL

namespace {

constexpr uint32_t INITIAL_SIZE = 65536;

// What a byte becomes inside a quoted text: 0 when copied as it is,
// otherwise the letter written after a backslash.
constexpr std::array<char, 256> make_escape_table()
{
    std::array<char, 256> t{};
    t['\b'] = 'b';
    t['\t'] = 't';
    t['\n'] = 'n';
    t['\f'] = 'f';
    t['\r'] = 'r';
    t['"'] = '"';
    t['\\'] = '\\';
    return t;
}
constexpr std::array<char, 256> escape_table = make_escape_table();

// Length of the run at the start of s that needs no escape.
size_t plain_run(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && escape_table[static_cast<unsigned char>(s[i])] == 0)
        i++;
    return i;
}

// Reports that memory ran out in func: fatal when the writer was set up so,
// otherwise a debug message only.
void report_nomem(const vesk_json *jsonc, const char *func)
{
    if (jsonc->nomem_fatal) {
        vesk_fatalx(vesk_warn_lookup_v1("vesk", "%s: %s"), func,
                    vesk_warn_lookup_v1("vesk", "unable to allocate memory"));
    }
    vesk_debug_printf2_v1(__func__, "", __LINE__,
                          VESK_DEBUG_ERROR | VESK_DEBUG_ERRNO | VESK_DEBUG_LINENO |
                              VESK_DEBUG_SUBSYS,
                          vesk_warn_lookup_v1("vesk", "%s: %s"), func,
                          vesk_warn_lookup_v1("vesk", "unable to allocate memory"));
}

// Doubles the buffer.  The size is 32-bit, so a doubling that would leave
// that range fails as if the memory could not be had.
bool json_expand_buf(vesk_json *jsonc)
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    if (jsonc->size > UINT32_MAX / 2) {
        errno = ENOMEM;
        report_nomem(jsonc, __func__);
        return tr.ret_bool(false);
    }
    void *grown = vesk_reallocarray_v1(jsonc->buf, 2, jsonc->size);
    if (grown == nullptr) {
        report_nomem(jsonc, __func__);
        return tr.ret_bool(false);
    }
    jsonc->buf = static_cast<char *>(grown);
    jsonc->size *= 2;
    return tr.ret_bool(true);
}

// Grows until n more bytes and the NUL fit.
bool reserve(vesk_json *jsonc, uint64_t n)
{
    while (uint64_t(jsonc->used) + n >= jsonc->size) {
        if (!json_expand_buf(jsonc))
            return false;
    }
    return true;
}

// Whether n more bytes and the NUL fit without growing.
bool fits(const vesk_json *jsonc, uint64_t n)
{
    return uint64_t(jsonc->used) + n < jsonc->size;
}

// Unchecked writers for space already known to be there.
void put(vesk_json *jsonc, std::string_view s)
{
    if (s.empty())
        return;
    std::memcpy(jsonc->buf + jsonc->used, s.data(), s.size());
    jsonc->used += uint32_t(s.size());
    jsonc->buf[jsonc->used] = '\0';
}

void put_new_line(vesk_json *jsonc)
{
    if (jsonc->compact)
        return;
    char *p = jsonc->buf + jsonc->used;
    *p++ = '\n';
    if (jsonc->indent_level > 0) {
        std::memset(p, ' ', size_t(jsonc->indent_level));
        p += jsonc->indent_level;
    }
    *p = '\0';
    jsonc->used = uint32_t(p - jsonc->buf);
}

void put_string(vesk_json *jsonc, std::string_view s)
{
    char *p = jsonc->buf + jsonc->used;
    *p++ = '"';
    while (!s.empty()) {
        const size_t run = plain_run(s);
        std::memcpy(p, s.data(), run);
        p += run;
        s.remove_prefix(run);
        if (s.empty())
            break;
        *p++ = '\\';
        *p++ = escape_table[static_cast<unsigned char>(s.front())];
        s.remove_prefix(1);
    }
    *p++ = '"';
    *p = '\0';
    jsonc->used = uint32_t(p - jsonc->buf);
}

// Longest output of a line break, and of a quoted text.
uint64_t new_line_max(const vesk_json *jsonc)
{
    if (jsonc->compact)
        return 0;
    return 1 + uint64_t(jsonc->indent_level > 0 ? jsonc->indent_level : 0);
}

uint64_t string_max(std::string_view s)
{
    return 2 * uint64_t(s.size()) + 2;
}

// Appends a text, growing the buffer as needed.
bool json_append_buf(vesk_json *jsonc, std::string_view s)
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    if (!reserve(jsonc, s.size()))
        return tr.ret_bool(false);
    put(jsonc, s);
    return tr.ret_bool(true);
}

// A line break followed by the indentation; nothing in compact layout.
bool json_new_line(vesk_json *jsonc)
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    if (jsonc->compact)
        return tr.ret_bool(true);
    if (!reserve(jsonc, new_line_max(jsonc)))
        return tr.ret_bool(false);
    put_new_line(jsonc);
    return tr.ret_bool(true);
}

// The quoted, escaped text, one byte or escape pair at a time as far as
// growth goes: a run of plain bytes that fits as a whole is copied at once.
bool json_append_string(vesk_json *jsonc, std::string_view s)
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    if (!json_append_buf(jsonc, "\""))
        return tr.ret_bool(false);
    while (!s.empty()) {
        const size_t run = plain_run(s);
        if (run > 0 && fits(jsonc, run)) {
            put(jsonc, s.substr(0, run));
            s.remove_prefix(run);
            continue;
        }
        if (run > 1) {
            // Byte by byte, the bytes that fit go in before the buffer
            // grows.  Put them in at once: finding the run again after
            // every byte would cost the square of the run's length.
            const size_t room = jsonc->size - 1 - jsonc->used;
            put(jsonc, s.substr(0, room));
            s.remove_prefix(room);
        }
        const unsigned char c = static_cast<unsigned char>(s.front());
        const char pair[2] = {'\\', escape_table[c]};
        const std::string_view piece =
            escape_table[c] != 0 ? std::string_view(pair, 2) : s.substr(0, 1);
        if (!json_append_buf(jsonc, piece))
            return tr.ret_bool(false);
        s.remove_prefix(1);
    }
    return tr.ret_bool(json_append_buf(jsonc, "\""));
}

// Writes [,]<line break>"name": <open> or <open>, for an object or array.
bool open_container(vesk_json *jsonc, const char *name, std::string_view named,
                    std::string_view named_compact, std::string_view unnamed)
{
    const std::string_view name_sv = name != nullptr ? std::string_view(name) : "";
    const std::string_view after_name = jsonc->compact ? named_compact : named;
    const uint64_t most = 1 + new_line_max(jsonc) + string_max(name_sv) + after_name.size();
    if (fits(jsonc, most)) {
        if (jsonc->need_comma)
            put(jsonc, ",");
        put_new_line(jsonc);
        if (name != nullptr) {
            put_string(jsonc, name_sv);
            put(jsonc, after_name);
        } else {
            put(jsonc, unnamed);
        }
    } else {
        if (jsonc->need_comma && !json_append_buf(jsonc, ","))
            return false;
        if (!json_new_line(jsonc))
            return false;
        if (name != nullptr) {
            if (!json_append_string(jsonc, name_sv) || !json_append_buf(jsonc, after_name))
                return false;
        } else if (!json_append_buf(jsonc, unnamed)) {
            return false;
        }
    }
    jsonc->indent_level += jsonc->indent_step;
    jsonc->need_comma = false;
    return true;
}

// Writes the closing brace or bracket on a line of its own.
bool close_container(vesk_json *jsonc, std::string_view closer)
{
    if (!jsonc->compact) {
        jsonc->indent_level -= jsonc->indent_step;
        if (!json_new_line(jsonc))
            return false;
    }
    if (!json_append_buf(jsonc, closer))
        return false;
    jsonc->need_comma = true;
    return true;
}

// Formats v into buf as %u or %lld would, returning the text.
template <typename Int> std::string_view format_number(char (&buf)[24], Int v)
{
    const auto res = std::to_chars(buf, buf + sizeof(buf), v);
    return std::string_view(buf, size_t(res.ptr - buf));
}

[[noreturn]] void cannot_print(const char *type_name)
{
    vesk_fatalx(vesk_warn_lookup_v1("vesk", "internal error: can't print %s"), type_name);
}

// The value's text, with strings still unquoted.  Numbers are formatted
// into the record's own buffer, so the record stays where it was filled.
struct scalar_text {
    char num[24];
    std::string_view text;
    bool is_string;

    scalar_text(const scalar_text &) = delete;
    scalar_text &operator=(const scalar_text &) = delete;

    explicit scalar_text(const json_value *value) : num{}, text{}, is_string(false)
    {
        switch (value->type) {
        case JSON_STRING:
            text = value->u.string;
            is_string = true;
            break;
        case JSON_ID:
            text = format_number(num, value->u.id);
            break;
        case JSON_NUMBER:
            text = format_number(num, static_cast<long long>(value->u.number));
            break;
        case JSON_BOOL:
            text = value->u.boolean ? "true" : "false";
            break;
        case JSON_NULL:
            text = "null";
            break;
        default:
            // Any other code writes nothing for the value.
            break;
        }
    }
};

bool vesk_json_add_value_int(vesk_json *jsonc, const char *name, const json_value *value,
                             bool in_braces)
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    // Objects and arrays are opened and closed, never handed over as values;
    // the fatal comes after the text before the value, as it always has.
    const bool bad = value->type == JSON_OBJECT || value->type == JSON_ARRAY;
    const std::string_view name_sv = name != nullptr ? std::string_view(name) : "";
    const scalar_text v(value);
    const uint64_t most = 1 + new_line_max(jsonc) + 2 + string_max(name_sv) + 2 +
                          (v.is_string ? string_max(v.text) : v.text.size()) + 2;

    if (fits(jsonc, most) && !bad) {
        if (jsonc->need_comma)
            put(jsonc, ",");
        put_new_line(jsonc);
        jsonc->need_comma = true;
        if (in_braces)
            put(jsonc, jsonc->compact ? "{" : "{ ");
        if (name != nullptr) {
            put_string(jsonc, name_sv);
            put(jsonc, jsonc->compact ? ":" : ": ");
        }
        if (v.is_string)
            put_string(jsonc, v.text);
        else
            put(jsonc, v.text);
        if (in_braces)
            put(jsonc, jsonc->compact ? "}" : " }");
        return tr.ret_bool(true);
    }

    if (jsonc->need_comma && !json_append_buf(jsonc, ","))
        return tr.ret_bool(false);
    if (!json_new_line(jsonc))
        return tr.ret_bool(false);
    jsonc->need_comma = true;
    if (in_braces && !json_append_buf(jsonc, jsonc->compact ? "{" : "{ "))
        return tr.ret_bool(false);
    if (name != nullptr) {
        if (!json_append_string(jsonc, name_sv) ||
            !json_append_buf(jsonc, jsonc->compact ? ":" : ": "))
            return tr.ret_bool(false);
    }
    if (value->type == JSON_OBJECT)
        cannot_print("JSON_OBJECT");
    if (value->type == JSON_ARRAY)
        cannot_print("JSON_ARRAY");
    const bool ok = v.is_string ? json_append_string(jsonc, v.text)
                                : v.text.empty() || json_append_buf(jsonc, v.text);
    if (!ok)
        return tr.ret_bool(false);
    if (in_braces && !json_append_buf(jsonc, jsonc->compact ? "}" : " }"))
        return tr.ret_bool(false);
    return tr.ret_bool(true);
}

} // namespace

extern "C" {

bool vesk_json_init_v1(vesk_json *jsonc, int indent, bool compact, bool nomem_fatal) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    *jsonc = vesk_json{};
    jsonc->indent_level = indent;
    jsonc->indent_step = indent;
    jsonc->compact = compact;
    jsonc->nomem_fatal = nomem_fatal;
    jsonc->buf = static_cast<char *>(std::malloc(INITIAL_SIZE));
    if (jsonc->buf == nullptr) {
        report_nomem(jsonc, __func__);
        return tr.ret_bool(false);
    }
    jsonc->buf[0] = '\0';
    jsonc->size = INITIAL_SIZE;
    jsonc->used = 0;
    return tr.ret_bool(true);
}

void vesk_json_free_v1(vesk_json *jsonc) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    std::free(jsonc->buf);
    *jsonc = vesk_json{};
    tr.ret_void();
}

bool vesk_json_open_object_v1(vesk_json *jsonc, const char *name) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    return tr.ret_bool(open_container(jsonc, name, ": {", ":{", "{"));
}

bool vesk_json_close_object_v1(vesk_json *jsonc) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    return tr.ret_bool(close_container(jsonc, "}"));
}

bool vesk_json_open_array_v1(vesk_json *jsonc, const char *name) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    return tr.ret_bool(open_container(jsonc, name, ": [", ":[", "["));
}

bool vesk_json_close_array_v1(vesk_json *jsonc) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    return tr.ret_bool(close_container(jsonc, "]"));
}

bool vesk_json_add_value_v1(vesk_json *jsonc, const char *name, const json_value *value) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    return tr.ret_bool(vesk_json_add_value_int(jsonc, name, value, false));
}

bool vesk_json_add_value_in_braces_v1(vesk_json *jsonc, const char *name,
                                      const json_value *value) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    return tr.ret_bool(vesk_json_add_value_int(jsonc, name, value, true));
}

char *vesk_json_get_buf_v1(vesk_json *jsonc) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    return tr.ret_ptr(jsonc->buf);
}

uint32_t vesk_json_get_len_v1(vesk_json *jsonc) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    return tr.ret_id(jsonc->used);
}

} // namespace extern "C"
