// SPDX-License-Identifier: MIT
// Differential fuzzer for the bounded decimal conversions: every result,
// error text, errno and end position must match a plain reference that
// works on 128-bit values instead of guarding each step against overflow.
//
// Input: one byte choosing the bounds, then the text.  Bytes '0' to '7'
// pick a fixed pair (below); 'r' takes the next 16 bytes as two raw 64-bit
// bounds; any other byte picks a fixed pair by its value.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vesk/util.h>

namespace {

struct bounds {
    long long lo, hi;
};

constexpr bounds fixed_bounds[] = {
    {LLONG_MIN, LLONG_MAX}, {1, 1024},  {1000, 2000}, {-2000, -1000},
    {5, 1},                 {0, INT_MAX}, {INT_MIN, INT_MAX}, {-7, 7},
};

struct outcome {
    long long value;
    const char *err;
    int eno; // 0: errno untouched
    size_t end;
};

constexpr bool is_space(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The conversion as a reader would state it: skip blanks, take a sign and
// every digit, then compare the exact value with the bounds.
outcome reference_end(const char *s, long long lo, long long hi)
{
    if (lo > hi)
        return {0, "invalid value", EINVAL, 0};
    size_t i = 0;
    while (is_space(static_cast<unsigned char>(s[i])))
        i++;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-')
        negative = s[i++] == '-';
    const size_t digits_at = i;
    // Any value past 10^20 is out of every 64-bit range; stop growing there.
    constexpr __int128 cap = static_cast<__int128>(100000000000000000LL) * 1000;
    __int128 v = 0;
    while (s[i] >= '0' && s[i] <= '9') {
        if (v < cap)
            v = v * 10 + (s[i] - '0');
        i++;
    }
    if (negative)
        v = -v;
    if (i == digits_at) {
        // No digits: the value 0 is still held against the bound on the side
        // the sign chose.
        if (!negative && 0 < lo)
            return {0, "value too small", ERANGE, i};
        if (negative && 0 > hi)
            return {0, "value too large", ERANGE, i};
        return {0, nullptr, 0, 0};
    }
    if (v < lo)
        return {0, "value too small", ERANGE, i};
    if (v > hi)
        return {0, "value too large", ERANGE, i};
    return {static_cast<long long>(v), nullptr, 0, i};
}

outcome reference_whole(const char *s, long long lo, long long hi)
{
    outcome o = reference_end(s, lo, hi);
    if (o.end == 0 || s[o.end] != '\0')
        return {0, "invalid value", EINVAL, 0};
    return o;
}

bool same_text(const char *a, const char *b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

void check(const outcome &want, long long got, const char *err, int eno)
{
    if (got != want.value || !same_text(err, want.err))
        std::abort();
    if (want.eno == 0 ? eno != 12345 : eno != want.eno)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    bounds b;
    size_t off = 1;
    if (data[0] == 'r' && size >= 17) {
        std::memcpy(&b.lo, data + 1, sizeof b.lo);
        std::memcpy(&b.hi, data + 9, sizeof b.hi);
        off = 17;
    } else {
        const unsigned pick = data[0] >= '0' && data[0] <= '7' ? data[0] - '0' : data[0];
        b = fixed_bounds[pick % std::size(fixed_bounds)];
    }
    // The conversions read a C string: stop at the first NUL, as a caller's
    // text would.
    const std::string text(reinterpret_cast<const char *>(data + off), size - off);
    const char *s = text.c_str();

    const outcome want_end = reference_end(s, b.lo, b.hi);
    char *end = nullptr;
    const char *err = "unset";
    errno = 12345;
    long long got = vesk_strtonum_end_v1(s, b.lo, b.hi, &end, &err);
    check(want_end, got, err, errno);
    if (end != s + want_end.end)
        std::abort();

    const outcome want_whole = reference_whole(s, b.lo, b.hi);
    err = "unset";
    errno = 12345;
    got = vesk_strtonum_v1(s, b.lo, b.hi, &err);
    check(want_whole, got, err, errno);

    // Null out-arguments are allowed and must not change the result.
    errno = 12345;
    if (vesk_strtonum_end_v1(s, b.lo, b.hi, nullptr, nullptr) != want_end.value ||
        vesk_strtonum_v1(s, b.lo, b.hi, nullptr) != want_whole.value)
        std::abort();
    return 0;
}
