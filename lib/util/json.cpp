// SPDX-License-Identifier: MIT
// JSON writer: members of an object as indented or compact text in a buffer
// that starts at 64 KiB and doubles, or that is handed to a sink whenever it
// is full.
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <vesk/debug.h>
#include <vesk/json.h>
#include <vesk/util.h>

#include "util/byte_scan.hpp"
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

// The bytes that may need an escape: every byte the table escapes is one of
// them, and the few others (control bytes below 14 that are not escaped)
// are copied when the table says so.  Runs without any are searched many
// bytes at a time.
constexpr vesk::byte_scan::stops ESCAPE_STOPS{'"', '\\', 14};
constexpr bool escape_stops_cover_table()
{
    for (unsigned c = 0; c < 256; c++) {
        if (escape_table[c] != 0 && !vesk::byte_scan::is_stop(ESCAPE_STOPS, static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}
static_assert(escape_stops_cover_table());

// Length of the run at the start of s that needs no escape.
size_t plain_run(std::string_view s)
{
    size_t i = 0;
    for (;;) {
        i += vesk::byte_scan::find_first(s.data() + i, s.size() - i, ESCAPE_STOPS);
        if (i == s.size() || escape_table[static_cast<unsigned char>(s[i])] != 0)
            return i;
        i++;
    }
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

// Hands the text to the sink, if there is one and any text; the buffer is
// then empty.
void hand_over(vesk_json *jsonc)
{
    if (jsonc->sink == nullptr || jsonc->used == 0)
        return;
    jsonc->sink(jsonc->buf, jsonc->used, jsonc->sink_closure);
    jsonc->used = 0;
    jsonc->buf[0] = '\0';
}

// Whether n more bytes and the NUL fit.  Reckoned in 64 bits: a line break
// at a huge indent must not wrap to a size that fits.
bool fits(const vesk_json *jsonc, uint64_t n)
{
    return uint64_t(jsonc->used) + n < jsonc->size;
}

// Makes room for n more bytes and the NUL, which do not fit yet: the text
// goes to the sink first, if there is one, then the buffer grows until they
// fit.  Kept out of line, so that the test in front of it is inlined where
// the room is checked.
[[gnu::noinline]] bool make_more_room(vesk_json *jsonc, uint64_t n)
{
    hand_over(jsonc);
    while (!fits(jsonc, n)) {
        if (!json_expand_buf(jsonc))
            return false;
    }
    return true;
}

// Makes room for n more bytes and the NUL.
bool make_room(vesk_json *jsonc, uint64_t n)
{
    return fits(jsonc, n) || make_more_room(jsonc, n);
}

// Appends s whole, or nothing when there is no room for it.
bool put(vesk_json *jsonc, std::string_view s)
{
    if (!make_room(jsonc, s.size()))
        return false;
    std::memcpy(jsonc->buf + jsonc->used, s.data(), s.size());
    jsonc->used += uint32_t(s.size());
    jsonc->buf[jsonc->used] = '\0';
    return true;
}

// The indentation after a line break; a negative level writes none.
uint32_t indent_of(const vesk_json *jsonc)
{
    return jsonc->indent_level > 0 ? uint32_t(jsonc->indent_level) : 0;
}

// A line break followed by the indentation; nothing in compact layout.
bool new_line(vesk_json *jsonc)
{
    if (jsonc->compact)
        return true;
    const uint32_t indent = indent_of(jsonc);
    if (!make_room(jsonc, 1 + uint64_t(indent)))
        return false;
    char *p = jsonc->buf + jsonc->used;
    *p++ = '\n';
    std::memset(p, ' ', indent);
    p[indent] = '\0';
    jsonc->used += 1 + indent;
    return true;
}

// Room that the writing at once may use past the end of its text: a whole
// vector stored ahead of the search, and blanks stored 8 at a time.
constexpr uint64_t SLACK = 32;
static_assert(vesk::byte_scan::detail::VECTOR + 8 <= SLACK);

// Writes s escaped at p, where there is room for every byte escaped and
// SLACK more: the bytes are stored a whole vector at a time as they are
// searched, and what was stored past a byte to escape is written over.
char *escape_copy(char *p, std::string_view s)
{
    namespace scan = vesk::byte_scan;
    constexpr size_t V = scan::detail::VECTOR;
    const char *in = s.data();
    size_t left = s.size();
    for (;;) {
        size_t at;
        if (left >= V) {
            std::memcpy(p, in, V);
            at = scan::detail::first_in_vector(in, ESCAPE_STOPS);
            if (at == V) {
                p += V;
                in += V;
                left -= V;
                continue;
            }
        } else {
            // The last bytes, filled out to a vector with a byte that
            // stops nothing.
            char tail[V];
            std::memset(tail, scan::filler(ESCAPE_STOPS), V);
            std::memcpy(tail, in, left);
            std::memcpy(p, tail, V);
            at = scan::detail::first_in_vector(tail, ESCAPE_STOPS);
            if (at >= left)
                return p + left;
        }
        p += at;
        in += at;
        left -= at;
        const char escape = escape_table[static_cast<unsigned char>(*in)];
        if (escape != 0) {
            *p++ = '\\';
            *p++ = escape;
        } else {
            *p++ = *in;
        }
        in++;
        left--;
    }
}

// Writes n blanks at p, where there is room for SLACK more.
char *blanks(char *p, uint32_t n)
{
    for (uint32_t i = 0; i < n; i += 8)
        std::memcpy(p + i, "        ", 8);
    return p + n;
}

// Appends s escaped, making room as it fills: a run of plain bytes goes in
// as far as it fits and the rest after the room is made, an escape pair
// whole.  Taken a byte at a time, rescanning the rest of the run each time,
// a long text that crossed the end of the room cost time quadratic in its
// length.
bool escape_checked(vesk_json *jsonc, std::string_view s)
{
    while (!s.empty()) {
        for (size_t run = plain_run(s); run > 0;) {
            if (!make_room(jsonc, 1))
                return false;
            const size_t n = std::min(run, size_t(jsonc->size - jsonc->used - 1));
            std::memcpy(jsonc->buf + jsonc->used, s.data(), n);
            jsonc->used += uint32_t(n);
            jsonc->buf[jsonc->used] = '\0';
            run -= n;
            s.remove_prefix(n);
        }
        if (s.empty())
            break;
        const char pair[2] = {'\\', escape_table[static_cast<unsigned char>(s.front())]};
        if (!put(jsonc, std::string_view(pair, 2)))
            return false;
        s.remove_prefix(1);
    }
    return true;
}

// The quoted, escaped text.  When the worst case (every byte escaped, and
// the slack of the vector stores) fits, it is written with no check per
// piece; otherwise piece by piece, so that
// the buffer grows where the text reaches its end and not before: growing
// for the worst case would double it for texts that fit.  A sink takes the
// text so far first, when that leaves room for the worst case.
bool string(vesk_json *jsonc, std::string_view s)
{
    const uint64_t worst = 2 * uint64_t(s.size()) + 2 + SLACK;
    if (!fits(jsonc, worst))
        hand_over(jsonc);
    if (!fits(jsonc, worst))
        return put(jsonc, "\"") && escape_checked(jsonc, s) && put(jsonc, "\"");
    char *p = jsonc->buf + jsonc->used;
    *p++ = '"';
    p = escape_copy(p, s);
    *p++ = '"';
    *p = '\0';
    jsonc->used = uint32_t(p - jsonc->buf);
    return true;
}

// Formats v into buf as %u or %lld would, returning the text.
template <typename Int> std::string_view format_number(char (&buf)[24], Int v)
{
    const auto res = std::to_chars(buf, buf + sizeof(buf), v);
    return std::string_view(buf, size_t(res.ptr - buf));
}

// A scalar value; an unknown type code writes nothing.
bool scalar(vesk_json *jsonc, const json_value *value)
{
    char num[24];
    switch (value->type) {
    case JSON_STRING:
        return string(jsonc, value->u.string);
    case JSON_ID:
        return put(jsonc, format_number(num, value->u.id));
    case JSON_NUMBER:
        return put(jsonc, format_number(num, static_cast<long long>(value->u.number)));
    case JSON_BOOL:
        return put(jsonc, value->u.boolean ? "true" : "false");
    case JSON_NULL:
        return put(jsonc, "null");
    default:
        return true;
    }
}

// Whether the writer holds a buffer to write into.  A zeroed writer (an init
// that was refused, or one already freed) does not, and every writing call
// on it fails before it touches memory: growing a buffer of size 0 would
// hand realloc a size of 0, which frees the old pointer (or keeps a freed
// one) instead of growing it.
bool holds_buffer(const vesk_json *jsonc, const char *func)
{
    if (jsonc->buf != nullptr && jsonc->size != 0)
        return true;
    vesk_debug_printf2_v1(func, "", __LINE__,
                          VESK_DEBUG_WARN | VESK_DEBUG_LINENO | VESK_DEBUG_SUBSYS,
                          "%s: the writer holds no buffer (not set up, or freed)", func);
    errno = EINVAL;
    return false;
}

// The one place that decides what comes before an object member or array
// element: a comma closing the line of the previous one at this level, then
// the line break and indentation of the new one.
bool value_begin(vesk_json *jsonc)
{
    return (!jsonc->need_comma || put(jsonc, ",")) && new_line(jsonc);
}

// "name": in the layout's spelling, or nothing for an unnamed value.
bool member_name(vesk_json *jsonc, const char *name)
{
    return name == nullptr || (string(jsonc, name) && put(jsonc, jsonc->compact ? ":" : ": "));
}

// The level after one more (step) or one fewer (-step) open container.
// Far out of balance it stays at the end of the int range instead of
// overflowing; the layout is lost by then anyway.
int level_after(int level, int step)
{
    const int64_t next = int64_t(level) + step;
    return int(std::clamp<int64_t>(next, INT_MIN, INT_MAX));
}

// Opens an object or array, named or not; its members go one level deeper,
// where no value has been written yet.
bool open_container(vesk_json *jsonc, const char *name, std::string_view opener)
{
    if (!holds_buffer(jsonc, __func__) || !value_begin(jsonc) || !member_name(jsonc, name) ||
        !put(jsonc, opener))
        return false;
    jsonc->indent_level = level_after(jsonc->indent_level, jsonc->indent_step);
    jsonc->need_comma = false;
    return true;
}

// Closes the innermost object or array: its closer goes on a line of its
// own, back at the enclosing level, where it ends a value.
bool close_container(vesk_json *jsonc, std::string_view closer)
{
    if (!holds_buffer(jsonc, __func__))
        return false;
    if (!jsonc->compact)
        jsonc->indent_level = level_after(jsonc->indent_level, -jsonc->indent_step);
    if (!new_line(jsonc) || !put(jsonc, closer))
        return false;
    jsonc->need_comma = true;
    return true;
}

// A scalar's text, when it is not a string: a number, a literal, or
// nothing for an unknown type.
std::string_view scalar_text(const json_value *value, char (&num)[24])
{
    switch (value->type) {
    case JSON_ID:
        return format_number(num, value->u.id);
    case JSON_NUMBER:
        return format_number(num, static_cast<long long>(value->u.number));
    case JSON_BOOL:
        return value->u.boolean ? "true" : "false";
    case JSON_NULL:
        return "null";
    default:
        return "";
    }
}

char *put_unchecked(char *p, std::string_view s)
{
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

// Writes a whole value with what comes before it (comma, line break,
// indentation, braces, name) at once, when all of it fits at its worst (a
// sink may take the text so far first to make it fit).  False, with
// nothing written, when it does not: the caller then writes it piece by
// piece, growing the buffer as each piece needs.  Most values take this
// way, with one test of room in place of one per piece.
bool add_value_at_once(vesk_json *jsonc, const char *name, const json_value *value, bool in_braces)
{
    const bool compact = jsonc->compact;
    const uint32_t indent = compact ? 0 : indent_of(jsonc);
    const std::string_view name_text = name != nullptr ? std::string_view(name) : std::string_view();
    char num[24];
    const bool is_string = value->type == JSON_STRING;
    const std::string_view text =
        is_string ? std::string_view(value->u.string) : scalar_text(value, num);
    // The comma, a line break, the braces and their blanks, the quotes, the
    // colon and its blank: 12 at most.
    const uint64_t worst = 12 + uint64_t(indent) + 2 * uint64_t(name_text.size()) +
                           (is_string ? 2 * uint64_t(text.size()) : text.size()) + SLACK;
    if (!fits(jsonc, worst)) {
        hand_over(jsonc);
        if (!fits(jsonc, worst))
            return false;
    }
    char *p = jsonc->buf + jsonc->used;
    if (jsonc->need_comma)
        *p++ = ',';
    if (!compact) {
        *p++ = '\n';
        p = blanks(p, indent);
    }
    jsonc->need_comma = true;
    if (in_braces)
        p = put_unchecked(p, compact ? "{" : "{ ");
    if (name != nullptr) {
        *p++ = '"';
        p = escape_copy(p, name_text);
        *p++ = '"';
        p = put_unchecked(p, compact ? ":" : ": ");
    }
    if (is_string) {
        *p++ = '"';
        p = escape_copy(p, text);
        *p++ = '"';
    } else {
        p = put_unchecked(p, text);
    }
    if (in_braces)
        p = put_unchecked(p, compact ? "}" : " }");
    *p = '\0';
    jsonc->used = uint32_t(p - jsonc->buf);
    return true;
}

[[noreturn]] void cannot_print(const char *type_name)
{
    vesk_fatalx(vesk_warn_lookup_v1("vesk", "internal error: can't print %s"), type_name);
}

// The value written piece by piece, each piece making its room.
bool add_value_piecewise(vesk_json *jsonc, const char *name, const json_value *value,
                         bool in_braces)
{
    if (!value_begin(jsonc))
        return false;
    jsonc->need_comma = true;
    const bool compact = jsonc->compact;
    return (!in_braces || put(jsonc, compact ? "{" : "{ ")) && member_name(jsonc, name) &&
           scalar(jsonc, value) && (!in_braces || put(jsonc, compact ? "}" : " }"));
}

bool vesk_json_add_value_int(vesk_json *jsonc, const char *name, const json_value *value,
                             bool in_braces)
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    // Objects and arrays are opened and closed, never handed over as values:
    // the caller is wrong, and nothing is written.
    if (value->type == JSON_OBJECT)
        cannot_print("JSON_OBJECT");
    if (value->type == JSON_ARRAY)
        cannot_print("JSON_ARRAY");
    if (!holds_buffer(jsonc, __func__))
        return tr.ret_bool(false);
    return tr.ret_bool(add_value_at_once(jsonc, name, value, in_braces) ||
                       add_value_piecewise(jsonc, name, value, in_braces));
}

} // namespace

extern "C" {

bool vesk_json_init_v1(vesk_json *jsonc, int indent, bool compact, bool nomem_fatal) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    *jsonc = vesk_json{};
    // Bounded so that the level, a multiple of the indent, stays far from
    // the int range's end, and a line break from gigabytes of blanks.
    if (indent < 0 || indent > VESK_JSON_INDENT_MAX) {
        vesk_debug_printf2_v1(__func__, "", __LINE__,
                              VESK_DEBUG_WARN | VESK_DEBUG_LINENO | VESK_DEBUG_SUBSYS,
                              "%s: indent %d is outside 0 to %d", __func__, indent,
                              VESK_JSON_INDENT_MAX);
        errno = EINVAL;
        return tr.ret_bool(false);
    }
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

void vesk_json_set_sink_v1(vesk_json *jsonc, vesk_json_sink sink, void *closure) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    jsonc->sink = sink;
    jsonc->sink_closure = closure;
    tr.ret_void();
}

void vesk_json_flush_v1(vesk_json *jsonc) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    hand_over(jsonc);
    tr.ret_void();
}

} // namespace extern "C"
