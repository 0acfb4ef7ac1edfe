// SPDX-License-Identifier: MIT
// Counting a byte many bytes at a time, against a count a byte at a time:
// the lengths around each vector and word, every alignment, and runs long
// enough that a per-lane count would wrap.
#include <algorithm>
#include <cstddef>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "util/byte_scan.hpp"

namespace {

size_t count_bytewise(const std::string &s, size_t from, char c)
{
    return size_t(std::count(s.begin() + std::ptrdiff_t(from), s.end(), c));
}

TEST(ByteScan, CountAgreesWithABytewiseCount)
{
    std::mt19937 rng(7);
    // Mostly the byte counted, or mostly others, or a mix; at every start
    // offset within a vector, so that loads are unaligned as well.
    for (const unsigned percent : {0u, 5u, 50u, 95u, 100u}) {
        for (size_t len = 0; len <= 300; len++) {
            std::string s(len + 16, 'a');
            for (char &ch : s)
                ch = rng() % 100 < percent ? '\n' : char('a' + rng() % 26);
            for (size_t from = 0; from < 16; from++) {
                const std::string text = s.substr(from, len);
                ASSERT_EQ(vesk::byte_scan::count(text.data(), text.size(), '\n'),
                          count_bytewise(text, 0, '\n'))
                    << percent << "% newlines, length " << len << ", offset " << from;
            }
        }
    }
}

// A lane of a vector counts at most one match a vector: runs of the byte
// past 255 vectors, where such a count would wrap to 0, are counted whole.
TEST(ByteScan, CountOfLongRunsOfTheByte)
{
    for (const size_t len : {size_t{255 * 16}, size_t{255 * 16 + 1}, size_t{256 * 16},
                             size_t{256 * 16 + 15}, size_t{100000}}) {
        const std::string run(len, '\n');
        EXPECT_EQ(vesk::byte_scan::count(run.data(), run.size(), '\n'), len) << len;
        const std::string none(len, 'x');
        EXPECT_EQ(vesk::byte_scan::count(none.data(), none.size(), '\n'), 0u) << len;
    }
}

} // namespace
