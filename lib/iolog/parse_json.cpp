// SPDX-License-Identifier: MIT
// The I/O-log JSON parser: a line-oriented reader of the JSON that I/O logs
// are described in (integers only, no four-digit code point escapes), and
// the item tree it builds.
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <sys/mman.h>

#include <vesk/debug.h>
#include <vesk/iolog.h>
#include <vesk/util.h>

#include "iolog/parse_json.hpp"
#include "util/ascii.hpp"
#include "util/block_lines.hpp"
#include "util/byte_scan.hpp"
#include "util/raii.hpp"
#include "util/trace.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define VESK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_ASAN 1
#endif
#endif
#ifdef VESK_ASAN
#include <sanitizer/asan_interface.h>
#endif

// Items are taken from slabs: blocks aligned to SLAB_ALIGN, so that an
// item's slab is its address with the low bits cleared.  One malloc and one
// free for each of millions of items cost more than the parse; and each
// item is 56 bytes in place of a chunk of 64.  A slab counts the items
// handed out from it and not yet released, and one more while a parse
// still takes items from it; the count's last release frees the slab.  So
// a tree owns its slabs, and a part of it released alone (one member's
// array, say) releases its items as before.
//
// A parse's first slab is small, enough for a log description; the next
// ones are 2 MiB each, backed by huge pages where the kernel has them,
// since a parse that needs them is a big one (built with AddressSanitizer,
// all are small).  They are mapped on their
// own, outside the heap that holds the texts: from the heap, they would
// leave gaps of up to their alignment between the texts, and releasing one
// would make the allocator merge all the texts freed before it.
//
// What memory checkers see stays what one allocation per item showed them.
// Built with AddressSanitizer, slabs come from the allocator, so that a
// tree that nobody points to any more leaves them unreferenced, a leak to
// LeakSanitizer; and an item is poisoned from its release on (and before it
// is handed out), so that any use of a released item is reported.
struct json_item_slab {
    size_t live;
    size_t bytes;
};

namespace {

// Marks memory that no one may touch (an item not handed out, or
// released), or that may be touched again, for AddressSanitizer; nothing
// elsewhere.
void poison([[maybe_unused]] const void *p, [[maybe_unused]] size_t n)
{
#ifdef VESK_ASAN
    ASAN_POISON_MEMORY_REGION(p, n);
#endif
}
void unpoison([[maybe_unused]] const void *p, [[maybe_unused]] size_t n)
{
#ifdef VESK_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#endif
}

#ifdef VESK_ASAN
// AddressSanitizer's allocator maps a block aligned to 2 MiB on its own,
// each time: there small slabs serve, which it takes from its pools.
constexpr size_t SLAB_ALIGN = size_t{32} << 10;
#else
constexpr size_t SLAB_ALIGN = size_t{2} << 20;
#endif
constexpr size_t FIRST_SLAB_BYTES = size_t{32} << 10;
constexpr size_t FIRST_ITEM =
    (sizeof(json_item_slab) + alignof(json_item) - 1) / alignof(json_item) * alignof(json_item);
static_assert((FIRST_SLAB_BYTES - FIRST_ITEM) / sizeof(json_item) > 100);

size_t items_in(size_t slab_bytes)
{
    return (slab_bytes - FIRST_ITEM) / sizeof(json_item);
}

json_item *slab_item(json_item_slab *slab, size_t i)
{
    return reinterpret_cast<json_item *>(reinterpret_cast<char *>(slab) + FIRST_ITEM) + i;
}

json_item_slab *slab_of(json_item *item)
{
    return reinterpret_cast<json_item_slab *>(reinterpret_cast<uintptr_t>(item) &
                                              ~uintptr_t{SLAB_ALIGN - 1});
}

#ifdef VESK_ASAN
void *map_slab(size_t bytes)
{
    void *block = nullptr;
    return posix_memalign(&block, SLAB_ALIGN, bytes) == 0 ? block : nullptr;
}
void unmap_slab(void *block, size_t)
{
    std::free(block);
}
#else
// A mapping of bytes at an address aligned to SLAB_ALIGN: twice the
// alignment is mapped, and what lies around the aligned block unmapped.
void *map_slab(size_t bytes)
{
    const size_t span = SLAB_ALIGN + bytes;
    void *raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + SLAB_ALIGN - 1) & ~uintptr_t{SLAB_ALIGN - 1};
    if (aligned > start)
        munmap(raw, aligned - start);
    const uintptr_t tail = aligned + bytes;
    if (start + span > tail)
        munmap(reinterpret_cast<void *>(tail), start + span - tail);
    return reinterpret_cast<void *>(aligned);
}
void unmap_slab(void *block, size_t bytes)
{
    munmap(block, bytes);
}
#endif

// Drops one count of slab: an item released, or the hold of a parse.
void slab_unref(json_item_slab *slab)
{
    if (--slab->live > 0)
        return;
    const size_t bytes = slab->bytes;
    unpoison(slab, bytes);
    unmap_slab(slab, bytes);
}

// Releases an item taken from a slab; it is poisoned from now on.
void release_item(json_item *item)
{
    poison(item, sizeof(*item));
    slab_unref(slab_of(item));
}

} // namespace

// The slab that one parse takes its items from, in order, and replaces when
// it is used up.
struct json_item_source {
    json_item_slab *slab = nullptr;
    size_t next = 0;
    size_t end = 0;

    json_item_source() = default;
    json_item_source(const json_item_source &) = delete;
    json_item_source &operator=(const json_item_source &) = delete;
    ~json_item_source() { drop(); }

    // An uninitialised item, or null when no slab can be had.
    json_item *take()
    {
        if (next == end && !refill())
            return nullptr;
        json_item *item = slab_item(slab, next++);
        slab->live++;
        unpoison(item, sizeof(*item));
        return item;
    }

    void drop()
    {
        if (slab != nullptr)
            slab_unref(slab);
        slab = nullptr;
        next = end = 0;
    }

private:
    bool refill()
    {
        const bool first = slab == nullptr;
        drop();
        const size_t bytes = first ? FIRST_SLAB_BYTES : SLAB_ALIGN;
        void *block = map_slab(bytes);
        if (block == nullptr) {
            errno = ENOMEM;
            return false;
        }
        // Asked before the first byte is written: a page already there
        // keeps the rest of its 2 MiB in small pages.
#if defined(MADV_HUGEPAGE) && !defined(VESK_ASAN)
        if (!first)
            madvise(block, bytes, MADV_HUGEPAGE);
#endif
        slab = new (block) json_item_slab{1, bytes};
        next = 0;
        end = items_in(bytes);
        poison(slab_item(slab, 0), end * sizeof(json_item));
        return true;
    }
};

namespace {

// The bytes that end a string: its closing quote, the backslash of an
// escape pair, and the NUL at the end of the line.
constexpr vesk::byte_scan::stops STRING_STOPS{'"', '\\', 1};

char *skip_space(char *cp)
{
    while (vesk::ascii::is_space(*cp))
        cp++;
    return cp;
}

// The same on the parser's own lines, which may be read 8 bytes past their
// NUL: a line's indentation is passed over 8 bytes at a time, up to the
// first byte that is no blank.
char *skip_space_padded(char *cp)
{
    static_assert(vesk::byte_scan::PADDING >= 8);
    constexpr uint64_t BLANKS = 0x2020202020202020u;
    for (;;) {
        uint64_t word;
        std::memcpy(&word, cp, sizeof(word));
        const uint64_t other = word ^ BLANKS;
        if (other == 0) {
            cp += 8;
            continue;
        }
        if constexpr (std::endian::native == std::endian::little)
            cp += std::countr_zero(other) / 8;
        return skip_space(cp);
    }
}

// A warning that also goes to the debug log, at warn priority, as coming
// from func.
VESK_PRINTFLIKE(3, 4) void report(const char *func, int line, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vesk_debug_vprintf2_v1(func, "", line, VESK_DEBUG_WARN | VESK_DEBUG_LINENO | VESK_DEBUG_UTIL,
                           fmt, ap);
    va_end(ap);
    va_start(ap, fmt);
    vesk_vwarnx_v1(fmt, ap);
    va_end(ap);
}

void report_nomem(const char *func, int line)
{
    report(func, line, "%s: %s", func, vesk_warn_lookup_v1(nullptr, "unable to allocate memory"));
}

// A string that does not close on its line; null, as the parse's result.
char *missing_quote(int line)
{
    report("json_parse_string", line, "%s",
           vesk_warn_lookup_v1(nullptr, "missing double quote in name"));
    return nullptr;
}

json_item *traced_new_item(json_item_source *source, int type, char *name, uint32_t lineno);
char *traced_parse_string(char **strp, char *line_end, bool padded);

// Releases an item the parser took and could not fill, with nothing of its
// own yet, unless it was handed on.
struct item_guard {
    json_item *item;
    ~item_guard()
    {
        if (item != nullptr)
            release_item(item);
    }
    json_item *release()
    {
        json_item *p = item;
        item = nullptr;
        return p;
    }
};

void list_init(json_item_list *list)
{
    list->first = nullptr;
    list->last = &list->first;
}

void list_append(json_item_list *list, json_item *item)
{
    item->next = nullptr;
    item->prev = list->last;
    *list->last = item;
    list->last = &item->next;
}

json_item *list_take_first(json_item_list *list)
{
    json_item *item = list->first;
    if (item == nullptr)
        return nullptr;
    list->first = item->next;
    if (item->next != nullptr)
        item->next->prev = &list->first;
    else
        list->last = &list->first;
    return item;
}

// The lines of the input, trailing white space cut and NUL-terminated where
// they lie in the block.
class input_lines {
public:
    explicit input_lines(FILE *fp) : lines_(fp, BLOCK) {}

    // The next line and its length; false at the end of the stream, or
    // when it cannot be read (error() then says why).
    bool next(char *&line, size_t &len)
    {
        if (!lines_.next(line, len))
            return false;
        while (len > 0 && vesk::ascii::is_space(line[len - 1]))
            len--;
        line[len] = '\0';
        return true;
    }
    int error() const { return lines_.error(); }

    // How much is read at a time, and how large the first block is: large
    // enough that the reads are few, small enough to stay in the cache.
    static constexpr size_t BLOCK = size_t{64} * 1024;

private:
    vesk::block_lines lines_;
};

// The literals, by their first letter.
struct literal {
    std::string_view word;
    int type;
    bool value;
    const char *unexpected;
};
constexpr literal literal_true{"true", JSON_BOOL, true, "unexpected boolean"};
constexpr literal literal_false{"false", JSON_BOOL, false, "unexpected boolean"};
constexpr literal literal_null{"null", JSON_NULL, false, "unexpected null"};

// One call of iolog_parse_json: the state that lasts across lines, and one
// handler per kind of token.  Each handler starts with cp on the token and
// leaves it after the token; on a syntax error it reports and returns false.
class json_parser {
public:
    json_parser(FILE *fp, const char *filename, json_container *root)
        : lines_(fp), filename_(filename), root_(root), cur_(root)
    {
        stack_.max_frames = JSON_STACK_MAX_FRAMES;
        stack_.items = &items_;
    }
    ~json_parser() = default;
    json_parser(const json_parser &) = delete;
    json_parser &operator=(const json_parser &) = delete;

    bool run();

private:
    bool scan_line(char *cp);
    bool at_end_of_input();
    bool read_failed();
    bool parse_string(char *&cp);
    bool parse_number(char *&cp);
    bool parse_literal(char *&cp, const literal &lit);
    bool open(char *&cp, int type);
    bool close(char *&cp, int type);
    bool json_insert_str(char *&cp);
    bool json_insert_num(char *&cp, char *end);
    bool json_insert_bool(const char *at, bool value);
    bool json_insert_null(const char *at);
    template <typename Fill> bool insert(int type, Fill fill);

    bool in_array() const { return cur_->parent != nullptr && cur_->parent->type == JSON_ARRAY; }
    bool in_object() const
    {
        return cur_->parent != nullptr && cur_->parent->type == JSON_OBJECT;
    }
    bool at_top_level() const { return cur_ == root_; }
    // A number or a literal is a member's value (its name is pending) or an
    // array's element; nowhere else.
    bool bare_value_allowed() const { return pending_ != nullptr || in_array(); }

    // Reports msg located at the byte at; always false.
    bool syntax_error(const char *at, const char *msg,
                      vesk::source_location loc = vesk::source_location::current()) const
    {
        return syntax_error_at(at - line_, msg, loc);
    }
    bool syntax_error_at(ptrdiff_t column, const char *msg, vesk::source_location loc) const
    {
        report("iolog_parse_json", int(loc.line()), "%s:%u:%td: %s", filename_, lineno_, column,
               vesk_warn_lookup_v1(nullptr, msg));
        return false;
    }
    // The separator check before a value or an opening at at.
    bool separated(const char *at) const
    {
        return sep_ || cur_->items.first == nullptr ||
               syntax_error(at, "missing separator between values");
    }
    // The pending name now belongs to the item that new_json_item made.
    void name_taken() { static_cast<void>(pending_.release()); }
    void append(json_item *item)
    {
        list_append(&cur_->items, item);
        sep_ = false;
    }

    input_lines lines_;
    const char *filename_;
    json_container *root_;
    json_container *cur_;
    json_item_source items_;
    json_stack stack_{};
    vesk::malloc_ptr<char> pending_;
    bool sep_ = false;
    char *line_ = nullptr;
    char *line_end_ = nullptr;
    uint32_t lineno_ = 0;
    ptrdiff_t end_column_ = 0;
};

bool json_parser::run()
{
    size_t len = 0;
    while (lines_.next(line_, len)) {
        lineno_++;
        line_end_ = line_ + len;
        if (!scan_line(line_))
            return false;
    }
    if (lines_.error() != 0)
        return read_failed();
    return at_end_of_input();
}

// A stream that stops before its end is not a complete document: ENOMEM
// when the line could not be held, else the read error.
bool json_parser::read_failed()
{
    errno = lines_.error();
    if (errno == ENOMEM) {
        report_nomem("iolog_parse_json", __LINE__);
    } else {
        vesk_debug_printf2_v1("iolog_parse_json", "", __LINE__,
                              VESK_DEBUG_WARN | VESK_DEBUG_ERRNO | VESK_DEBUG_LINENO |
                                  VESK_DEBUG_UTIL,
                              "%s", filename_);
        vesk_warn_v1("%s", filename_);
    }
    return false;
}

// Whatever is still open when the input ends is named by the container it
// was opened in.
bool json_parser::at_end_of_input()
{
    if (stack_.depth == 0)
        return true;
    const json_container *opened_in = stack_.frames[stack_.depth - 1];
    const bool in_array_item =
        opened_in->parent != nullptr && opened_in->parent->type == JSON_ARRAY;
    return syntax_error_at(end_column_,
                           in_array_item ? "unmatched close bracket" : "unmatched close brace",
                           vesk::source_location::current());
}

bool json_parser::scan_line(char *cp)
{
    for (;;) {
        cp = skip_space_padded(cp);
        if (*cp == ',') {
            cp = skip_space(cp + 1);
            sep_ = true;
        }
        bool ok = true;
        switch (*cp) {
        case '\0':
            end_column_ = cp - line_;
            return true;
        case '"':
            ok = parse_string(cp);
            break;
        case '{':
            ok = open(cp, JSON_OBJECT);
            break;
        case '[':
            ok = open(cp, JSON_ARRAY);
            break;
        case '}':
            ok = close(cp, JSON_OBJECT);
            break;
        case ']':
            ok = close(cp, JSON_ARRAY);
            break;
        case '+':
        case '-':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            ok = parse_number(cp);
            break;
        case 't':
            ok = parse_literal(cp, literal_true);
            break;
        case 'f':
            ok = parse_literal(cp, literal_false);
            break;
        case 'n':
            ok = parse_literal(cp, literal_null);
            break;
        default:
            ok = syntax_error(cp, "parse error");
            break;
        }
        if (!ok)
            return false;
    }
}

// A member name, or a string value.
bool json_parser::parse_string(char *&cp)
{
    if (at_top_level())
        return syntax_error(cp, "unexpected string");
    if (pending_ == nullptr && in_object()) {
        vesk::malloc_ptr<char> name(traced_parse_string(&cp, line_end_, true));
        if (name == nullptr)
            return false;
        if (*cp != ':')
            return syntax_error(cp, "missing colon after name");
        cp++;
        pending_ = std::move(name);
        return true;
    }
    return json_insert_str(cp);
}

// The one way a value enters the current container, once its separator has
// been checked: a new item of type with the pending name, its value set by
// fill (which reports and returns false when it cannot be had), appended.
// Until the append the name stays pending, so that on a failure the parser
// frees it and the item's owner frees only the item.
template <typename Fill> bool json_parser::insert(int type, Fill fill)
{
    item_guard item{traced_new_item(&items_, type, pending_.get(), lineno_)};
    if (item.item == nullptr || !fill(*item.item))
        return false;
    name_taken();
    append(item.release());
    return true;
}

bool json_parser::json_insert_str(char *&cp)
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    return tr.ret_bool(separated(cp) && insert(JSON_STRING, [this, &cp](json_item &item) {
                           item.u.string = traced_parse_string(&cp, line_end_, true);
                           return item.u.string != nullptr;
                       }));
}

bool json_parser::parse_number(char *&cp)
{
    if (!bare_value_allowed())
        return syntax_error(cp, "unexpected number");
    char *end = cp + std::strcspn(cp, " \f\n\r\t\v,");
    if (!json_insert_num(cp, end))
        return false;
    cp = end;
    return true;
}

bool json_parser::json_insert_num(char *&cp, char *end)
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    if (!separated(cp))
        return tr.ret_bool(false);
    // Cut the number's text for the conversion; the line keeps its byte.
    const char saved = *end;
    *end = '\0';
    const char *errstr = nullptr;
    const long long value = vesk_strtonum_v1(cp, LLONG_MIN, LLONG_MAX, &errstr);
    if (errstr != nullptr) {
        report("iolog_parse_json", __LINE__, "%s:%u:%td: %s: %s", filename_, lineno_, cp - line_,
               cp, vesk_warn_lookup_v1(nullptr, errstr));
        *end = saved;
        return tr.ret_bool(false);
    }
    *end = saved;
    return tr.ret_bool(insert(JSON_NUMBER, [value](json_item &item) {
        item.u.number = value;
        return true;
    }));
}

bool json_parser::parse_literal(char *&cp, const literal &lit)
{
    if (std::strncmp(cp, lit.word.data(), lit.word.size()) != 0)
        return syntax_error(cp, "parse error");
    if (!bare_value_allowed())
        return syntax_error(cp, lit.unexpected);
    cp += lit.word.size();
    const char after = *cp;
    if (after != ',' && after != '\0' && !vesk::ascii::is_space(after))
        return syntax_error(cp, "parse error");
    return lit.type == JSON_NULL ? json_insert_null(cp) : json_insert_bool(cp, lit.value);
}

bool json_parser::json_insert_bool(const char *at, bool value)
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    return tr.ret_bool(separated(at) && insert(JSON_BOOL, [value](json_item &item) {
                           item.u.boolean = value;
                           return true;
                       }));
}

bool json_parser::json_insert_null(const char *at)
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    return tr.ret_bool(separated(at) && insert(JSON_NULL, [](json_item &) { return true; }));
}

bool json_parser::open(char *&cp, int type)
{
    if (type == JSON_OBJECT && pending_ == nullptr && !at_top_level())
        return syntax_error(cp, "objects must consist of name:value pairs");
    if (type == JSON_ARRAY && at_top_level())
        return syntax_error(cp, "unexpected array");
    if (!separated(cp))
        return false;
    json_container *child = json_stack_push(&stack_, cur_, type, pending_.get(), lineno_);
    if (child == nullptr)
        return false;
    name_taken();
    cur_ = child;
    sep_ = false;
    cp++;
    return true;
}

bool json_parser::close(char *&cp, int type)
{
    // A name with its colon and no value before the closer is no member.
    if (pending_ != nullptr)
        return syntax_error(cp, "parse error");
    if (stack_.depth == 0 || cur_->parent == nullptr || cur_->parent->type != type) {
        return syntax_error(cp, type == JSON_OBJECT ? "unmatched close brace"
                                                    : "unmatched close bracket");
    }
    stack_.depth--;
    cur_ = stack_.frames[stack_.depth];
    sep_ = false;
    cp++;
    return true;
}

// A new item from source, or from a slab of its own without one.
json_item *take_item(json_item_source *source, int type, char *name, uint32_t lineno)
{
    json_item_source lone;
    json_item *item = (source != nullptr ? source : &lone)->take();
    if (item == nullptr) {
        report_nomem("new_json_item", __LINE__);
        return nullptr;
    }
    item->name = name;
    item->lineno = lineno;
    item->type = type;
    return item;
}

json_item *traced_new_item(json_item_source *source, int type, char *name, uint32_t lineno)
{
    vesk::trace tr("new_json_item", VESK_DEBUG_UTIL);
    return tr.ret_ptr(take_item(source, type, name, lineno));
}

// Decodes escape pairs from [in, end) into out, NUL-terminated.
void decode_escapes(char *out, const char *in, const char *end)
{
    constexpr vesk::byte_scan::stops BACKSLASH{'\\', '\\', 0};
    for (;;) {
        const size_t run = vesk::byte_scan::find_first(in, size_t(end - in), BACKSLASH);
        std::memcpy(out, in, run);
        out += run;
        in += run;
        if (in == end)
            break;
        switch (*++in) {
        case 'b':
            *out++ = '\b';
            break;
        case 'f':
            *out++ = '\f';
            break;
        case 'n':
            *out++ = '\n';
            break;
        case 'r':
            *out++ = '\r';
            break;
        case 't':
            *out++ = '\t';
            break;
        default:
            *out++ = *in;
            break;
        }
        in++;
    }
    *out = '\0';
}

// The string at *strp, on a line that ends at line_end (or at a NUL before
// it), as json_parse_string.  A padded line (the parser's own) may be read
// a vector past its NUL at line_end.
char *parse_string(char **strp, char *line_end, bool padded)
{
    char *const start = *strp + 1;
    // The closing quote is the first one that is not the second byte of a
    // backslash pair; a backslash at the end of the line pairs with nothing.
    char *end = start;
    bool escaped = false;
    for (;;) {
        end += padded ? vesk::byte_scan::find_first_padded(end, STRING_STOPS)
                      : vesk::byte_scan::find_first(end, size_t(line_end - end), STRING_STOPS);
        if (end == line_end || *end == '\0')
            return missing_quote(__LINE__);
        if (*end == '"')
            break;
        if (end + 1 == line_end || end[1] == '\0')
            return missing_quote(__LINE__);
        escaped = true;
        end += 2;
    }

    const size_t len = size_t(end - start);
    auto *text = static_cast<char *>(std::malloc(len + 1));
    if (text == nullptr) {
        report_nomem("json_parse_string", __LINE__);
        return text;
    }
    if (!escaped) {
        std::memcpy(text, start, len);
        text[len] = '\0';
    } else {
        decode_escapes(text, start, end);
    }
    *strp = skip_space(end + 1);
    return text;
}

char *traced_parse_string(char **strp, char *line_end, bool padded)
{
    vesk::trace tr("json_parse_string", VESK_DEBUG_UTIL);
    return tr.ret_str(parse_string(strp, line_end, padded));
}

} // namespace

extern "C" {

json_item *new_json_item(int type, char *name, uint32_t lineno) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    return tr.ret_ptr(take_item(nullptr, type, name, lineno));
}

json_container *json_stack_push(json_stack *stack, json_container *cur, int type, char *name,
                                uint32_t lineno) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    if (stack->depth >= stack->max_frames) {
        report(__func__, __LINE__,
               vesk_warn_lookup_v1(nullptr, "json stack exhausted (max %u frames)"),
               stack->max_frames);
        return tr.ret_ptr(static_cast<json_container *>(nullptr));
    }
    json_item *item = traced_new_item(stack->items, type, name, lineno);
    if (item == nullptr)
        return tr.ret_ptr(static_cast<json_container *>(nullptr));
    json_container *child = &item->u.child;
    child->parent = item;
    list_init(&child->items);
    list_append(&cur->items, item);
    stack->frames[stack->depth++] = cur;
    return tr.ret_ptr(child);
}

char *json_parse_string(char **strp) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    return tr.ret_str(parse_string(strp, *strp + std::strlen(*strp), false));
}

void free_json_items(json_item_list *items) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    while (json_item *item = list_take_first(items)) {
        switch (item->type) {
        case JSON_STRING:
            std::free(item->u.string);
            break;
        case JSON_OBJECT:
        case JSON_ARRAY:
            free_json_items(&item->u.child.items);
            break;
        case JSON_ID:
        case JSON_NUMBER:
        case JSON_BOOL:
        case JSON_NULL:
            break;
        default:
            report(__func__, __LINE__, "%s: internal error, invalid JSON type %d", __func__,
                   item->type);
            break;
        }
        if (item->name != nullptr)
            std::free(item->name);
        release_item(item);
    }
    tr.ret_void();
}

char **json_array_to_strvec(json_container *array) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    // Leave room for the terminating null, and keep the count an int.
    constexpr size_t MAX_ELEMENTS = INT_MAX - 1;
    size_t count = 0;
    for (const json_item *item = array->items.first; item != nullptr; item = item->next) {
        if (item->type != JSON_STRING) {
            report(__func__, __LINE__, vesk_warn_lookup_v1(nullptr, "expected JSON_STRING, got %d"),
                   item->type);
            return tr.ret_ptr(static_cast<char **>(nullptr));
        }
        if (count == MAX_ELEMENTS) {
            report(__func__, __LINE__, "%s", vesk_warn_lookup_v1(nullptr, "JSON_ARRAY too large"));
            return tr.ret_ptr(static_cast<char **>(nullptr));
        }
        count++;
    }
    auto **vec = static_cast<char **>(vesk_reallocarray_v1(nullptr, count + 1, sizeof(char *)));
    if (vec == nullptr) {
        report_nomem(__func__, __LINE__);
        return tr.ret_ptr(vec);
    }
    size_t i = 0;
    for (json_item *item = array->items.first; item != nullptr; item = item->next) {
        vec[i++] = item->u.string;
        item->u.string = nullptr;
    }
    vec[i] = nullptr;
    return tr.ret_ptr(vec);
}

bool iolog_parse_json(FILE *fp, const char *filename, json_container *root) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    root->parent = nullptr;
    list_init(&root->items);
    json_parser parser(fp, filename, root);
    if (!parser.run()) {
        free_json_items(&root->items);
        return tr.ret_bool(false);
    }
    return tr.ret_bool(true);
}

} // extern "C"
