// JSON writer: members of an object as indented or compact text in a buffer
// that starts at 64 KiB and doubles.
#include <algorithm>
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

// The quoted, escaped text, growing the buffer where appending one byte or
// escape pair at a time would.  A run of plain bytes is copied as far as it
// fits, in one piece, and the buffer grows only when not one more byte fits:
// taking such a run a byte at a time, rescanning the rest of it each time,
// made a long text that crosses a doubling cost time quadratic in its length.
bool json_append_string(vesk_json *jsonc, std::string_view s)
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    if (!json_append_buf(jsonc, "\""))
        return tr.ret_bool(false);
    while (!s.empty()) {
        const size_t run = plain_run(s);
        if (run > 0) {
            if (!fits(jsonc, 1) && !json_expand_buf(jsonc))
                return tr.ret_bool(false);
            const size_t n = std::min(run, size_t(jsonc->size - jsonc->used - 1));
            put(jsonc, s.substr(0, n));
            s.remove_prefix(n);
            continue;
        }
        const char pair[2] = {'\\', escape_table[static_cast<unsigned char>(s.front())]};
        if (!json_append_buf(jsonc, std::string_view(pair, 2)))
            return tr.ret_bool(false);
        s.remove_prefix(1);
    }
    return tr.ret_bool(json_append_buf(jsonc, "\""));
}

// The writing operations are each one list of steps, written once and run
// through one of three sinks:
//  - measure_sink adds up the longest output of each step;
//  - direct_sink writes into room already known to be there;
//  - growing_sink appends piece by piece, growing the buffer where each
//    piece needs it, and stops at the first growth that fails.
// write() measures first and takes the direct sink when the whole output
// fits.  Either way the text comes out the same, and a failed growth leaves
// behind what appending piece by piece would.
struct measure_sink {
    const vesk_json *jsonc;
    uint64_t most = 0;

    bool text(std::string_view s) { return most += s.size(), true; }
    bool string(std::string_view s) { return most += string_max(s), true; }
    bool new_line() { return most += new_line_max(jsonc), true; }
    void set_need_comma() {}
};

struct direct_sink {
    vesk_json *jsonc;

    bool text(std::string_view s) { return put(jsonc, s), true; }
    bool string(std::string_view s) { return put_string(jsonc, s), true; }
    bool new_line() { return put_new_line(jsonc), true; }
    void set_need_comma() { jsonc->need_comma = true; }
};

struct growing_sink {
    vesk_json *jsonc;

    // An empty text (the value of an unknown type) appends nothing.
    bool text(std::string_view s) { return s.empty() || json_append_buf(jsonc, s); }
    bool string(std::string_view s) { return json_append_string(jsonc, s); }
    bool new_line() { return json_new_line(jsonc); }
    void set_need_comma() { jsonc->need_comma = true; }
};

template <typename Steps> bool write(vesk_json *jsonc, const Steps &steps)
{
    measure_sink measure{jsonc};
    steps(measure);
    if (fits(jsonc, measure.most)) {
        direct_sink direct{jsonc};
        return steps(direct);
    }
    growing_sink growing{jsonc};
    return steps(growing);
}

// The one place that decides what comes before an object member or array
// element: a comma closing the line of the previous one at this level, then
// the line break and indentation of the new one.
template <typename Sink> bool value_begin(Sink &out)
{
    return (!out.jsonc->need_comma || out.text(",")) && out.new_line();
}

// "name": in the layout's spelling, or nothing for an unnamed value.
template <typename Sink> bool member_name(Sink &out, const char *name, std::string_view name_sv)
{
    return name == nullptr ||
           (out.string(name_sv) && out.text(out.jsonc->compact ? ":" : ": "));
}

// Opens an object or array, named or not; its members go one level deeper.
bool open_container(vesk_json *jsonc, const char *name, std::string_view opener)
{
    const std::string_view name_sv = name != nullptr ? std::string_view(name) : "";
    const bool ok = write(jsonc, [&](auto &out) {
        return value_begin(out) && member_name(out, name, name_sv) && out.text(opener);
    });
    if (!ok)
        return false;
    jsonc->indent_level += jsonc->indent_step;
    jsonc->need_comma = false;
    return true;
}

// Closes the innermost object or array: its closer goes on a line of its
// own, back at the enclosing level, and is a value of that level.
bool close_container(vesk_json *jsonc, std::string_view closer)
{
    if (!jsonc->compact)
        jsonc->indent_level -= jsonc->indent_step;
    if (!write(jsonc, [&](auto &out) { return out.new_line() && out.text(closer); }))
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
    const std::string_view name_sv = name != nullptr ? std::string_view(name) : "";
    const scalar_text v(value);
    const bool compact = jsonc->compact;
    const auto steps = [&](auto &out) {
        if (!value_begin(out))
            return false;
        out.set_need_comma();
        if (in_braces && !out.text(compact ? "{" : "{ "))
            return false;
        if (!member_name(out, name, name_sv))
            return false;
        // Objects and arrays are opened and closed, never handed over as
        // values; the fatal comes after the text before the value.
        if (value->type == JSON_OBJECT)
            cannot_print("JSON_OBJECT");
        if (value->type == JSON_ARRAY)
            cannot_print("JSON_ARRAY");
        if (!(v.is_string ? out.string(v.text) : out.text(v.text)))
            return false;
        return !in_braces || out.text(compact ? "}" : " }");
    };
    if (value->type == JSON_OBJECT || value->type == JSON_ARRAY) {
        growing_sink growing{jsonc};
        return tr.ret_bool(steps(growing));
    }
    return tr.ret_bool(write(jsonc, steps));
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
    return tr.ret_bool(open_container(jsonc, name, "{"));
}

bool vesk_json_close_object_v1(vesk_json *jsonc) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    return tr.ret_bool(close_container(jsonc, "}"));
}

bool vesk_json_open_array_v1(vesk_json *jsonc, const char *name) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    return tr.ret_bool(open_container(jsonc, name, "["));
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

void vesk_json_drop_text_v1(vesk_json *jsonc, uint32_t len) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    if (jsonc->buf == nullptr)
        return tr.ret_void();
    if (len > jsonc->used)
        len = jsonc->used;
    // The NUL after the text moves with it.
    std::memmove(jsonc->buf, jsonc->buf + len, jsonc->used - len + 1);
    jsonc->used -= len;
    tr.ret_void();
}

} // namespace extern "C"
