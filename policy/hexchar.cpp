// SPDX-License-Identifier: MIT
// The policy module's decoder of two hexadecimal digits into one byte.
#include <array>

#include <vesk/policy.h>

#include "util/trace.hpp"

namespace {

// Marks a byte that is no hex digit; any value with a high nibble set would
// do, since a digit's value fits in the low one.
constexpr unsigned char NOT_HEX = 0xF0;

constexpr std::array<unsigned char, 256> make_hex_table()
{
    std::array<unsigned char, 256> table{};
    for (auto &v : table)
        v = NOT_HEX;
    for (int c = '0'; c <= '9'; c++)
        table[size_t(c)] = static_cast<unsigned char>(c - '0');
    for (int c = 'a'; c <= 'f'; c++) {
        table[size_t(c)] = static_cast<unsigned char>(c - 'a' + 10);
        table[size_t(c - 'a' + 'A')] = static_cast<unsigned char>(c - 'a' + 10);
    }
    return table;
}

// Byte to digit value, or NOT_HEX; indexed by the byte taken unsigned, so
// bytes of 128 and above are simply not digits.
constexpr std::array<unsigned char, 256> hex_table = make_hex_table();

static_assert(hex_table['0'] == 0 && hex_table['9'] == 9 && hex_table['a'] == 10 &&
              hex_table['F'] == 15);
static_assert(hex_table['/'] == NOT_HEX && hex_table[':'] == NOT_HEX &&
              hex_table['@'] == NOT_HEX && hex_table['G'] == NOT_HEX &&
              hex_table['`'] == NOT_HEX && hex_table['g'] == NOT_HEX && hex_table[0] == NOT_HEX);

} // namespace

extern "C" int hexchar(const char *s) noexcept
{
    vesk::trace tr(__func__, VESKERS_DEBUG_UTIL);
    // The second character is looked at only after the first proved a
    // digit, so a one-character text is never read past its terminator.
    const unsigned hi = hex_table[static_cast<unsigned char>(s[0])];
    if (hi == NOT_HEX)
        return tr.ret_int(-1);
    const unsigned lo = hex_table[static_cast<unsigned char>(s[1])];
    if (lo == NOT_HEX)
        return tr.ret_int(-1);
    return tr.ret_int(int(hi << 4 | lo));
}
