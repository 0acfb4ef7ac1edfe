// SPDX-License-Identifier: MIT
// Bounded decimal conversion and the guarded array allocation.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <vesk/util.h>

namespace {

constexpr long long MIN = LLONG_MIN;
constexpr long long MAX = LLONG_MAX;
constexpr const char *INVALID = "invalid value";
constexpr const char *SMALL = "value too small";
constexpr const char *LARGE = "value too large";

struct num_case {
    const char *text;
    long long lo, hi, want;
    const char *err;
    int eno; // 0: errno untouched
};

constexpr num_case whole_cases[] = {
    {"42", MIN, MAX, 42, nullptr, 0},
    {"+42", MIN, MAX, 42, nullptr, 0},
    {"  \t42", MIN, MAX, 42, nullptr, 0},
    {"\n\v\f\r42", MIN, MAX, 42, nullptr, 0},
    {"-0", MIN, MAX, 0, nullptr, 0},
    // Zero with a sign is zero, also where the bound on the sign's side is 0.
    {"-0", 0, 1024, 0, nullptr, 0},
    {"-0", 0, 0, 0, nullptr, 0},
    {"+0", -1024, 0, 0, nullptr, 0},
    {"0", MIN, MAX, 0, nullptr, 0},
    {"42 ", MIN, MAX, 0, INVALID, EINVAL},
    {"42x", MIN, MAX, 0, INVALID, EINVAL},
    {"0x10", MIN, MAX, 0, INVALID, EINVAL},
    {"4.5", MIN, MAX, 0, INVALID, EINVAL},
    {"1e3", MIN, MAX, 0, INVALID, EINVAL},
    {"1,000", MIN, MAX, 0, INVALID, EINVAL},
    {"", MIN, MAX, 0, INVALID, EINVAL},
    {"   ", MIN, MAX, 0, INVALID, EINVAL},
    {"+", MIN, MAX, 0, INVALID, EINVAL},
    {"-", MIN, MAX, 0, INVALID, EINVAL},
    {"--1", MIN, MAX, 0, INVALID, EINVAL},
    {"+-1", MIN, MAX, 0, INVALID, EINVAL},
    {"9223372036854775807", MIN, MAX, MAX, nullptr, 0},
    {"9223372036854775806", MIN, MAX, MAX - 1, nullptr, 0},
    {"-9223372036854775808", MIN, MAX, MIN, nullptr, 0},
    {"-9223372036854775807", MIN, MAX, MIN + 1, nullptr, 0},
    {"9223372036854775808", MIN, MAX, 0, LARGE, ERANGE},
    // The limits of a 32-bit long or size_t are no limits here.
    {"2147483648", MIN, MAX, 2147483648LL, nullptr, 0},
    {"-2147483649", MIN, MAX, -2147483649LL, nullptr, 0},
    {"4294967296", MIN, MAX, 4294967296LL, nullptr, 0},
    {"-4294967296", MIN, MAX, -4294967296LL, nullptr, 0},
    {"-9223372036854775809", MIN, MAX, 0, SMALL, ERANGE},
    {"99999999999999999999999", MIN, MAX, 0, LARGE, ERANGE},
    {"99999999999999999999999x", MIN, MAX, 0, INVALID, EINVAL},
    {"1024", 1, 1024, 1024, nullptr, 0},
    {"1", 1, 1024, 1, nullptr, 0},
    {"1025", 1, 1024, 0, LARGE, ERANGE},
    {"0", 1, 1024, 0, SMALL, ERANGE},
    {"-5", 1, 1024, 0, SMALL, ERANGE},
    {"99999", 1, 1024, 0, LARGE, ERANGE},
    {"2001", 1000, 2000, 0, LARGE, ERANGE},
    {"999", 1000, 2000, 0, SMALL, ERANGE},
    {"-2001", -2000, -1000, 0, SMALL, ERANGE},
    {"-2000", -2000, -1000, -2000, nullptr, 0},
    {"-1500", -2000, -1000, -1500, nullptr, 0},
    {"-1000", -2000, -1000, -1000, nullptr, 0},
    {"-999", -2000, -1000, 0, LARGE, ERANGE},
    {"5", -2000, -1000, 0, LARGE, ERANGE},
    {"2147483647", INT_MIN, INT_MAX, INT_MAX, nullptr, 0},
    {"2147483648", INT_MIN, INT_MAX, 0, LARGE, ERANGE},
    {"-2147483648", INT_MIN, INT_MAX, INT_MIN, nullptr, 0},
    {"-2147483649", INT_MIN, INT_MAX, 0, SMALL, ERANGE},
    {"3", 5, 1, 0, INVALID, EINVAL},
    {"", 5, 1, 0, INVALID, EINVAL},
};

TEST(strtonum, whole_text)
{
    for (const auto &c : whole_cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" in [" << c.lo << ", " << c.hi
                                        << "]");
        const char *err = "untouched";
        errno = 4242;
        EXPECT_EQ(vesk_strtonum_v1(c.text, c.lo, c.hi, &err), c.want);
        EXPECT_STREQ(err, c.err);
        EXPECT_EQ(errno, c.eno != 0 ? c.eno : 4242);
    }
}

TEST(strtonum, error_text_pointer_may_be_null)
{
    errno = 0;
    EXPECT_EQ(vesk_strtonum_v1("12", 0, 100, nullptr), 12);
    EXPECT_EQ(vesk_strtonum_v1("x", 0, 100, nullptr), 0);
    EXPECT_EQ(errno, EINVAL);
}

struct end_case {
    const char *text;
    long long lo, hi, want;
    const char *err;
    size_t end; // offset of the end pointer
};

constexpr end_case end_cases[] = {
    {"12abc", MIN, MAX, 12, nullptr, 2},
    {"  -7,", MIN, MAX, -7, nullptr, 4},
    {"abc", MIN, MAX, 0, nullptr, 0},
    {"", MIN, MAX, 0, nullptr, 0},
    {"+", MIN, MAX, 0, nullptr, 0},
    {"123456789012345678901]", MIN, MAX, 0, LARGE, 21},
    {"-123456789012345678901]", MIN, MAX, 0, SMALL, 22},
    // Bounds that exclude 0: a text without digits is out of range, with the
    // end at the first non-digit.
    {"x", 1, 10, 0, SMALL, 0},
    {" -x", -10, -1, 0, LARGE, 2},
    {"7", 9, 3, 0, INVALID, 0},
};

TEST(strtonum, end_form_allows_trailing_text)
{
    for (const auto &c : end_cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" in [" << c.lo << ", " << c.hi
                                        << "]");
        const char *err = "untouched";
        char *end = nullptr;
        EXPECT_EQ(vesk_strtonum_end_v1(c.text, c.lo, c.hi, &end, &err), c.want);
        EXPECT_STREQ(err, c.err);
        EXPECT_EQ(end - c.text, ptrdiff_t(c.end));
    }
}

// 2 to the power of half the bits of size_t: its square is one past
// SIZE_MAX.
constexpr size_t HALF_WIDTH = size_t(1) << (sizeof(size_t) * CHAR_BIT / 2);

TEST(reallocarray, overflow_is_refused_and_the_block_kept)
{
    auto *p = static_cast<char *>(vesk_reallocarray_v1(nullptr, 4, 8));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "kept", 5);
    errno = 0;
    EXPECT_EQ(vesk_reallocarray_v1(p, SIZE_MAX / 2, 3), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(vesk_reallocarray_v1(p, HALF_WIDTH, HALF_WIDTH), nullptr);
    EXPECT_STREQ(p, "kept") << "old block still valid";

    // Large factors whose product still fits are allowed through.
    errno = 0;
    void *q = vesk_reallocarray_v1(nullptr, HALF_WIDTH << 1, 0);
    EXPECT_EQ(errno, 0);
    std::free(q);

    p = static_cast<char *>(vesk_reallocarray_v1(p, 16, 8));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "kept") << "contents survive a grow";
    std::free(p);
}

// Whether a product overflows depends on the width of size_t, not on 64
// bits: where size_t has 32 bits, a product past 4 GiB that a 64-bit guard
// would let through must be refused too, or the block allocated is the
// product cut to 32 bits, far smaller than the caller then writes.
TEST(reallocarray, refuses_what_overflows_size_t_on_this_architecture)
{
    struct product_case {
        uint64_t nmemb;
        uint64_t size;
    };
    const product_case cases[] = {
        {65536, 65537},               // 2^32 + 2^16: cut to 32 bits, 64 KiB
        {65536, 65536},               // 2^32: cut to 32 bits, nothing
        {2, 0x80000000},              // 2^32
        {0x80000001, 2},              // 2^32 + 2
        {3, 0x55555556},              // 2^32 + 2
        {0xffffffff, 0xffffffff},     // just under 2^64
        {UINT64_C(1) << 32, UINT64_C(1) << 32},
        {UINT64_C(1) << 33, UINT64_C(1) << 31},
        {UINT64_MAX / 2, 3},
    };
    int tried = 0;
    for (const product_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.nmemb << " * " << c.size);
        if (c.nmemb > SIZE_MAX || c.size > SIZE_MAX)
            continue; // not a size_t here
        if (c.nmemb <= SIZE_MAX / c.size)
            continue; // fits: a real allocation of gigabytes, not a guard case
        tried++;
        auto *p = static_cast<char *>(vesk_reallocarray_v1(nullptr, 1, 8));
        ASSERT_NE(p, nullptr);
        std::memcpy(p, "kept", 5);
        errno = 0;
        void *q = vesk_reallocarray_v1(p, size_t(c.nmemb), size_t(c.size));
        const int err = errno;
        EXPECT_EQ(q, nullptr);
        EXPECT_EQ(err, ENOMEM);
        if (q != nullptr) {
            std::free(q); // resized to the cut product: p is gone
        } else if (err == ENOMEM) {
            EXPECT_STREQ(p, "kept") << "old block still valid";
            std::free(p);
        } // else resized to a cut product of 0, which released p

    }
    EXPECT_GT(tried, 0) << "no case overflows size_t here";
}

} // namespace
