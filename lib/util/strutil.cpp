// SPDX-License-Identifier: MIT
// Small text helpers: the range tokenizer, key=value texts and boolean
// words.
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include <vesk/util.h>

#include "util/ascii.hpp"
#include "util/trace.hpp"

namespace {

// Reports whether c is one of the characters of the NUL-terminated set sep; with an empty set,
// nothing is a separator.
bool is_separator(char c, const char *sep)
{
    for (; *sep != '\0'; sep++) {
        if (*sep == c)
            return true;
    }
    return false;
}

// The first character picks the word(s) it may be; any letter case.
struct bool_word {
    char first;
    std::string_view word;
    int value;
};
// Two entries start with 'o', so "on" and "off" are both tried. For "OFF", 'o' matches "on" first,
// fails the full compare, then matches "off" and yields 0.
constexpr bool_word bool_words[] = {
    {'1', "1", 1},     {'0', "0", 0},       {'y', "yes", 1}, {'t', "true", 1},
    {'o', "on", 1},    {'o', "off", 0},     {'n', "no", 0},  {'f', "false", 0},
};

} // namespace

// Passing a null str resumes from *last. For "a,,b" with sep ",", the first call returns "a" and
// sets *last to the first comma; the next call skips both commas and returns "b".
extern "C" const char *vesk_strsplit_v1(const char *str, const char *endstr, const char *sep,
                                        const char **last) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    if (str == nullptr)
        str = *last;
    // Once the range is used up, *last stays at endstr, so later calls keep returning null.
    if (str >= endstr) {
        *last = endstr;
        return tr.ret_ptr<const char>(nullptr);
    }
    while (is_separator(*str, sep)) {
        if (++str == endstr) {
            *last = endstr;
            return tr.ret_ptr<const char>(nullptr);
        }
    }
    const char *cp = str;
    while (cp < endstr && !is_separator(*cp, sep))
        cp++;
    *last = cp;
    return tr.ret_ptr(str);
}

extern "C" char *vesk_new_key_val_v1(const char *key, const char *value) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    const size_t key_len = std::strlen(key);
    const size_t val_len = std::strlen(value);
    // Two extra bytes hold '=' and the terminator: key "a" with value "bc" takes 5 bytes, "a=bc".
    // The caller frees the result.
    auto *str = static_cast<char *>(std::malloc(key_len + val_len + 2));
    if (str == nullptr)
        return tr.ret_str<char>(nullptr);
    std::memcpy(str, key, key_len);
    str[key_len] = '=';
    // Copying val_len + 1 bytes brings the value's terminator along.
    std::memcpy(str + key_len + 1, value, val_len + 1);
    return tr.ret_str(str);
}

extern "C" int vesk_strtobool_v1(const char *str) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    const std::string_view text(str);
    if (!text.empty()) {
        const char first = vesk::ascii::to_lower(text[0]);
        for (const bool_word &w : bool_words) {
            if (w.first == first && vesk::ascii::equals_ignoring_case(text, w.word))
                return tr.ret_int(w.value);
        }
    }
    // Empty text and any word not in the table, such as "maybe", reach here.
    vesk_debug_printf2_v1(__func__, "", __LINE__,
                          VESK_DEBUG_ERROR | VESK_DEBUG_LINENO | VESK_DEBUG_UTIL,
                          "invalid boolean value \"%s\"", str);
    return tr.ret_int(-1);
}
