// SPDX-License-Identifier: MIT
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

// Grows until n more bytes and the NUL fit.  Reckoned in 64 bits: a line
// break at a huge indent must fail here, not wrap to a size that fits.
bool reserve(vesk_json *jsonc, uint64_t n)
{
    while (uint64_t(jsonc->used) + n >= jsonc->size) {
        if (!json_expand_buf(jsonc))
            return false;
    }
    return true;
}

// The indentation after a line break; a negative level writes none.
uint32_t indent_of(const vesk_json *jsonc)
{
    return jsonc->indent_level > 0 ? uint32_t(jsonc->indent_level) : 0;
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

// A scalar's text, with strings still unquoted; empty for a type code that
// writes nothing.  Numbers are formatted into the record's own buffer, so
// the record stays where it was filled.
struct scalar_text {
    int type;
    char num[24];
    std::string_view text;
    bool is_string;

    scalar_text(const scalar_text &) = delete;
    scalar_text &operator=(const scalar_text &) = delete;

    // text starts as "" rather than {}: an empty view that is not null, so
    // that copying it never hands memcpy a null pointer.
    explicit scalar_text(const json_value *value)
        : type(value->type), num{}, text(""), // NOLINT(readability-redundant-string-init)
          is_string(false)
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
            break;
        }
    }
};

// Writes the pieces of an operation.  Unchecked, the room for all of them
// is known to be there; checked, the buffer grows where appending each
// piece whole, and a run of plain bytes one byte at a time, would, so that
// a failed growth leaves behind the text that way of appending would.
// Neither traces the pieces, so a trace does not depend on the room.
template <bool Checked> struct writer {
    vesk_json *jsonc;

    bool text(std::string_view s)
    {
        if (Checked && !reserve(jsonc, s.size()))
            return false;
        std::memcpy(jsonc->buf + jsonc->used, s.data(), s.size());
        jsonc->used += uint32_t(s.size());
        jsonc->buf[jsonc->used] = '\0';
        return true;
    }

    // A line break followed by the indentation; nothing in compact layout.
    bool new_line()
    {
        if (jsonc->compact)
            return true;
        const uint32_t indent = indent_of(jsonc);
        if (Checked && !reserve(jsonc, 1 + uint64_t(indent)))
            return false;
        char *p = jsonc->buf + jsonc->used;
        *p++ = '\n';
        std::memset(p, ' ', indent);
        p[indent] = '\0';
        jsonc->used += 1 + indent;
        return true;
    }

    // The quoted, escaped text.  A run of plain bytes goes in as one piece,
    // or, where it meets the end of the room, as far as it fits and the rest
    // after the growth: taken a byte at a time, rescanning the rest of the
    // run each time, a long text that crossed a doubling cost time quadratic
    // in its length.
    bool string(std::string_view s)
    {
        if (!text("\""))
            return false;
        char *p = jsonc->buf + jsonc->used;
        // What fits before the last byte, which the NUL needs.
        size_t room = jsonc->size - jsonc->used - 1;
        // Grows when fewer than need bytes fit.
        const auto make_room = [&](size_t need) {
            if (room >= need)
                return true;
            *p = '\0';
            jsonc->used = uint32_t(p - jsonc->buf);
            if (!json_expand_buf(jsonc))
                return false;
            p = jsonc->buf + jsonc->used;
            room = jsonc->size - jsonc->used - 1;
            return true;
        };
        while (!s.empty()) {
            for (size_t run = plain_run(s); run > 0;) {
                if (Checked && !make_room(1))
                    return false;
                const size_t n = Checked ? std::min(run, room) : run;
                std::memcpy(p, s.data(), n);
                p += n;
                room -= n;
                run -= n;
                s.remove_prefix(n);
            }
            if (s.empty())
                break;
            if (Checked && !make_room(2))
                return false;
            *p++ = '\\';
            *p++ = escape_table[static_cast<unsigned char>(s.front())];
            room -= 2;
            s.remove_prefix(1);
        }
        *p = '\0';
        jsonc->used = uint32_t(p - jsonc->buf);
        return text("\"");
    }

    bool value(const scalar_text &v) { return v.is_string ? string(v.text) : text(v.text); }
    void set_need_comma() { jsonc->need_comma = true; }
};

// Adds up the longest output of an operation's pieces.  It sees every
// operation before anything is written, so it is where a value that cannot
// be written stops the program: objects and arrays are opened and closed,
// never handed over as values.
struct measure {
    const vesk_json *jsonc;
    uint64_t most = 0;

    bool text(std::string_view s) { return most += s.size(), true; }
    bool string(std::string_view s) { return most += 2 * uint64_t(s.size()) + 2, true; }
    bool new_line()
    {
        if (!jsonc->compact)
            most += 1 + uint64_t(indent_of(jsonc));
        return true;
    }
    bool value(const scalar_text &v)
    {
        if (v.type == JSON_OBJECT)
            cannot_print("JSON_OBJECT");
        if (v.type == JSON_ARRAY)
            cannot_print("JSON_ARRAY");
        return v.is_string ? string(v.text) : text(v.text);
    }
    void set_need_comma() {}
};

// Runs an operation's steps: measured first, then written straight into
// the room when all of it fits, else piece by piece, growing.  The text
// comes out the same either way.
template <typename Steps> bool write(vesk_json *jsonc, const Steps &steps)
{
    measure m{jsonc};
    steps(m);
    if (uint64_t(jsonc->used) + m.most < jsonc->size) {
        writer<false> direct{jsonc};
        return steps(direct);
    }
    writer<true> growing{jsonc};
    return steps(growing);
}

// The one place that decides what comes before an object member or array
// element: a comma closing the line of the previous one at this level, then
// the line break and indentation of the new one.
template <typename Out> inline bool value_begin(Out &out)
{
    return (!out.jsonc->need_comma || out.text(",")) && out.new_line();
}

// "name": in the layout's spelling, or nothing for an unnamed value.
template <typename Out> inline bool member_name(Out &out, const char *name, std::string_view name_sv)
{
    return name == nullptr || (out.string(name_sv) && out.text(out.jsonc->compact ? ":" : ": "));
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

bool vesk_json_add_value_int(vesk_json *jsonc, const char *name, const json_value *value,
                             bool in_braces)
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    const std::string_view name_sv = name != nullptr ? std::string_view(name) : "";
    const scalar_text v(value);
    const bool compact = jsonc->compact;
    return tr.ret_bool(write(jsonc, [&](auto &out) {
        if (!value_begin(out))
            return false;
        out.set_need_comma();
        return (!in_braces || out.text(compact ? "{" : "{ ")) && member_name(out, name, name_sv) &&
               out.value(v) && (!in_braces || out.text(compact ? "}" : " }"));
    }));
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
