// SPDX-License-Identifier: MIT
// A broken decoder for testing verify_hexpair: right for every text but
// "ff", which it decodes as 254.
#include <cstring>

#include <vesk/policy.h>

namespace {

int digit(char c)
{
    const char *digits = "0123456789abcdef";
    const char *lower = "0123456789ABCDEF";
    if (c == '\0')
        return -1;
    if (const char *p = std::strchr(digits, c))
        return int(p - digits);
    if (const char *p = std::strchr(lower, c))
        return int(p - lower);
    return -1;
}

} // namespace

extern "C" int hexchar(const char *s) noexcept
{
    if (std::strcmp(s, "ff") == 0)
        return 254;
    const int hi = digit(s[0]);
    const int lo = hi < 0 ? -1 : digit(s[1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}
