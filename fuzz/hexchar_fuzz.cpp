// SPDX-License-Identifier: MIT
// The policy module's hex pair decoder against a plain reference, on the
// first two bytes of the input.  The pair sits at the very end of a heap
// block that holds only what the decoder may read (one byte when the first
// is no hex digit), so a read past it is caught by the address sanitizer.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <vesk/policy.h>

namespace {

int digit_value(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int hi = digit_value(data[0]);
    if (hi == -1) {
        auto *one = static_cast<char *>(std::malloc(1));
        one[0] = static_cast<char>(data[0]);
        if (hexchar(one) != -1)
            std::abort();
        std::free(one);
        return 0;
    }
    if (size < 2)
        return 0;
    const int lo = digit_value(data[1]);
    const int want = lo == -1 ? -1 : hi * 16 + lo;
    auto *two = static_cast<char *>(std::malloc(2));
    std::memcpy(two, data, 2);
    if (hexchar(two) != want)
        std::abort();
    std::free(two);
    return 0;
}
