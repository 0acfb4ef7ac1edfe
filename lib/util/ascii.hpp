// SPDX-License-Identifier: MIT
// Character rules of the "C" locale, whatever locale the program runs in.
// Keywords, names, numbers and settings words are ASCII texts of our own
// formats; the <cctype> tests and strcasecmp follow the program's locale (a
// Turkish one lowers "I" to a dotless i), so those texts are read with these.
#pragma once

#include <cstddef>
#include <string_view>

namespace vesk::ascii {

// A blank: space or tab.
constexpr bool is_blank(char c) noexcept
{
    return c == ' ' || c == '\t';
}

// White space: space, tab, newline, vertical tab, form feed, carriage return.
constexpr bool is_space(char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool is_digit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

// c with an upper-case letter made lower case; any other byte as it is.
constexpr char to_lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (to_lower(a[i]) != to_lower(b[i]))
            return false;
    }
    return true;
}

// The first character of text that is not a blank.
template <typename Char> constexpr Char *skip_blanks(Char *text) noexcept
{
    while (is_blank(*text))
        text++;
    return text;
}

static_assert(equals_ignoring_case("Plugin", "PLUGIN") && !equals_ignoring_case("i", "\xfd"));
static_assert(is_space('\v') && !is_blank('\n') && to_lower('I') == 'i');

} // namespace vesk::ascii
