// SPDX-License-Identifier: MIT
// Bounded decimal conversion and the overflow-guarded array allocation.
//
// The conversion is written out here instead of calling strtoll.  For a
// text with digits, strtoll with the bounds checked after it would give the
// same values, error texts and end positions.  What it cannot give is the
// end form's rule for a text without digits: strtoll hands back the start of
// the text, while the end form stops after the blanks and the sign and holds
// the 0 it read against a bound that excludes 0 (so that, for example, a lone
// "+" is "value too small" for a minimum of 1, not "invalid value").  Taking
// the digits under the bound also spares the errno round trip strtoll needs
// to report an overflow (errno cleared before the call, put back after a
// success), and is quicker on the short numbers the JSON reader converts.
#include <cerrno>
#include <cstdlib>

#include <vesk/util.h>

#include "util/ascii.hpp"

namespace {

using vesk::ascii::is_digit;
using vesk::ascii::is_space;

// How a conversion ended; indexes the error table in finish().
enum conv_status { CONV_OK, CONV_INVALID, CONV_TOO_SMALL, CONV_TOO_LARGE };

struct conversion {
    long long value;
    conv_status status;
    const char *end; // where the scan stopped; the text itself when nothing was taken
};

// Skips the digits left after the value went out of range.
const char *skip_digits(const char *cp)
{
    while (is_digit(*cp))
        cp++;
    return cp;
}

// Reads the decimal number at str (blanks and one sign before it allowed)
// within [minval, maxval], leaving errno alone.  The digits build the
// magnitude, unsigned so that the one of LLONG_MIN fits, up to that of the
// bound on the number's side of 0: the maximum, or the minimum for a negative
// number.  The digit that would pass it ends the conversion out of range,
// and the digits after it are passed over.  The bound on the other side is
// then held against the value, 0 when no digit was taken.
conversion convert(const char *str, long long minval, long long maxval)
{
    if (minval > maxval)
        return {0, CONV_INVALID, str};
    const char *cp = str;
    while (is_space(*cp))
        cp++;
    const bool negative = *cp == '-';
    if (*cp == '+' || *cp == '-')
        cp++;
    const char *const digits = cp;

    // A bound on the other side of 0 lets no digit in, not even a 0:
    // cap_last -1 stops the first one.
    const bool reachable = negative ? minval <= 0 : maxval >= 0;
    const unsigned long long cap = negative ? 0ULL - static_cast<unsigned long long>(minval)
                                            : static_cast<unsigned long long>(maxval);
    const unsigned long long cap_tens = reachable ? cap / 10 : 0;
    const int cap_last = reachable ? int(cap % 10) : -1;
    unsigned long long magnitude = 0;
    for (; is_digit(*cp); cp++) {
        const int d = *cp - '0';
        if (magnitude > cap_tens || (magnitude == cap_tens && d > cap_last))
            return {0, negative ? CONV_TOO_SMALL : CONV_TOO_LARGE, skip_digits(cp)};
        magnitude = magnitude * 10 + unsigned(d);
    }
    const long long value = negative ? static_cast<long long>(0ULL - magnitude)
                                     : static_cast<long long>(magnitude);
    if (negative ? value > maxval : value < minval)
        return {0, negative ? CONV_TOO_LARGE : CONV_TOO_SMALL, cp};
    return {value, CONV_OK, cp == digits ? str : cp};
}

// The one exit of the conversions: stores the error text of c's status (when
// errstr is not null), sets its errno and returns c's value, or 0 on
// failure.  The success row sets no errno, so a success leaves errno as the
// caller had it: cheaper than keeping errno in that row and writing it
// back, which every number the JSON reader converts would pay for.
long long finish(const conversion &c, const char **errstr)
{
    struct conv_error {
        const char *errstr;
        int err;
    };
    static constexpr conv_error ev[] = {
        {nullptr, 0},
        {"invalid value", EINVAL},
        {"value too small", ERANGE},
        {"value too large", ERANGE},
    };
    const conv_error &e = ev[c.status];
    if (errstr != nullptr)
        *errstr = e.errstr;
    if (c.status == CONV_OK)
        return c.value;
    errno = e.err;
    return 0;
}

} // namespace

extern "C" long long vesk_strtonum_end_v1(const char *str, long long minval, long long maxval,
                                          char **endp, const char **errstr) noexcept
{
    const conversion c = convert(str, minval, maxval);
    if (endp != nullptr)
        *endp = const_cast<char *>(c.end);
    return finish(c, errstr);
}

extern "C" long long vesk_strtonum_v1(const char *str, long long minval, long long maxval,
                                      const char **errstr) noexcept
{
    conversion c = convert(str, minval, maxval);
    // Nothing taken, or trailing text: not a whole number, whatever the
    // conversion itself said.
    if (c.end == str || *c.end != '\0')
        c.status = CONV_INVALID;
    return finish(c, errstr);
}

extern "C" void *vesk_reallocarray_v1(void *ptr, size_t nmemb, size_t size) noexcept
{
    size_t total = 0;
    if (__builtin_mul_overflow(nmemb, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return std::realloc(ptr, total);
}
