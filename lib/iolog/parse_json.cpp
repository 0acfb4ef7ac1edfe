// SPDX-License-Identifier: MIT
// The I/O-log JSON parser: a line-oriented reader of the JSON that I/O logs
// are described in (integers only, no four-digit code point escapes), and
// the item tree it builds.
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <vesk/debug.h>
#include <vesk/iolog.h>
#include <vesk/util.h>

#include "iolog/parse_json.hpp"
#include "util/ascii.hpp"
#include "util/raii.hpp"
#include "util/trace.hpp"

namespace {

// The bytes that end a run of plain text inside a string.
constexpr std::array<bool, 256> make_ends_plain_text()
{
    std::array<bool, 256> t{};
    t['"'] = t['\\'] = t['\0'] = true;
    return t;
}
constexpr std::array<bool, 256> ends_plain_text = make_ends_plain_text();

char *skip_space(char *cp)
{
    while (vesk::ascii::is_space(*cp))
        cp++;
    return cp;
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
        : fp_(fp), filename_(filename), root_(root), cur_(root)
    {
        stack_.max_frames = JSON_STACK_MAX_FRAMES;
    }
    ~json_parser() { std::free(line_); }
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

    FILE *fp_;
    const char *filename_;
    json_container *root_;
    json_container *cur_;
    json_stack stack_{};
    vesk::malloc_ptr<char> pending_;
    bool sep_ = false;
    char *line_ = nullptr;
    size_t line_size_ = 0;
    uint32_t lineno_ = 0;
    ptrdiff_t end_column_ = 0;
};

bool json_parser::run()
{
    for (;;) {
        ssize_t len = getdelim(&line_, &line_size_, '\n', fp_);
        if (len == -1)
            break;
        lineno_++;
        while (len > 0 && vesk::ascii::is_space(line_[len - 1]))
            len--;
        line_[len] = '\0';
        if (!scan_line(line_))
            return false;
    }
    if (!std::feof(fp_))
        return read_failed();
    return at_end_of_input();
}

// A stream that stops before its end is not a complete document.  getdelim
// has set errno: ENOMEM when the line could not be held, else the read error.
bool json_parser::read_failed()
{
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
        cp = skip_space(cp);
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
        vesk::malloc_ptr<char> name(json_parse_string(&cp));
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
    vesk::malloc_ptr<json_item> item(new_json_item(type, pending_.get(), lineno_));
    if (item == nullptr || !fill(*item))
        return false;
    name_taken();
    append(item.release());
    return true;
}

bool json_parser::json_insert_str(char *&cp)
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    return tr.ret_bool(separated(cp) && insert(JSON_STRING, [&cp](json_item &item) {
                           item.u.string = json_parse_string(&cp);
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

} // namespace

extern "C" {

json_item *new_json_item(int type, char *name, uint32_t lineno) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    auto *item = static_cast<json_item *>(std::malloc(sizeof(json_item)));
    if (item == nullptr) {
        report_nomem(__func__, __LINE__);
        return tr.ret_ptr(item);
    }
    item->name = name;
    item->lineno = lineno;
    item->type = type;
    return tr.ret_ptr(item);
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
    json_item *item = new_json_item(type, name, lineno);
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
    char *const start = *strp + 1;
    // The closing quote is the first one that is not the second byte of a
    // backslash pair.  Most texts hold no backslash: then it is simply the
    // first quote, and the C library's searches find it and rule out a
    // backslash before it faster than a loop over the bytes.  A text without
    // any quote does not close, whatever it holds.
    char *end = std::strchr(start, '"');
    if (end == nullptr)
        return tr.ret_str(missing_quote(__LINE__));
    char *const backslash =
        static_cast<char *>(std::memchr(start, '\\', size_t(end - start)));
    const bool escaped = backslash != nullptr;
    if (escaped) {
        end = backslash;
        for (;;) {
            while (!ends_plain_text[static_cast<unsigned char>(*end)])
                end++;
            if (*end == '"')
                break;
            if (*end == '\\' && end[1] != '\0') {
                end += 2;
                continue;
            }
            return tr.ret_str(missing_quote(__LINE__));
        }
    }

    const size_t len = size_t(end - start);
    auto *text = static_cast<char *>(std::malloc(len + 1));
    if (text == nullptr) {
        report_nomem(__func__, __LINE__);
        return tr.ret_str(text);
    }
    if (!escaped) {
        std::memcpy(text, start, len);
        text[len] = '\0';
    } else {
        char *out = text;
        for (const char *in = start; in < end; in++) {
            if (*in != '\\') {
                *out++ = *in;
                continue;
            }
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
        }
        *out = '\0';
    }
    *strp = skip_space(end + 1);
    return tr.ret_str(text);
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
        std::free(item->name);
        std::free(item);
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
