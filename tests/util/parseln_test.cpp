// SPDX-License-Identifier: MIT
// The logical-line reader: comments, continuations, blanks, line counting
// and buffer growth, over real files.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <vesk/util.h>

#include "test_support.hpp"

namespace {

using vesk::test::scratch_dir;

// Closes each opened stream when its file_ptr goes out of scope, including on an ASSERT early
// return.
struct file_closer {
    void operator()(FILE *fp) const { std::fclose(fp); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

// One call's outcome: the line, or nullopt for -1.
using result = std::optional<std::string>;

// One input file and the exact sequence of vesk_parseln_v2 results it must produce.
struct line_case {
    const char *desc;
    std::string input;
    int flags;
    std::vector<result> want; // every call until -1, the -1 included
    // Lines joined by continuations count one each, so "a\\\nb\\\nc\n" ends at 3.
    unsigned int lines;       // physical lines counted by then
};

const std::vector<line_case> &line_cases()
{
    // Outer blanks are trimmed, but a blank before a continuing backslash is kept, as "Set a b"
    // shows. A # cuts the rest of the line, so its backslash never continues;
    // PARSELN_COMMENT_AT_START treats only a # in the first column as a comment. Trailing CRs are
    // dropped, and empty input returns -1 having counted no line.
    static const std::vector<line_case> cases = {
        {"comment cut, then blanks",
         "  Path noexec /x   # note\n",
         0,
         {"Path noexec /x", std::nullopt},
         1},
        {"continuation keeps blank before backslash",
         "Set a \\\n   b\n",
         0,
         {"Set a b", std::nullopt},
         2},
        {"commented line does not continue",
         "Plugin x y # c \\\nnext\n",
         0,
         {"Plugin x y", "next", std::nullopt},
         2},
        {"two backslashes stay and do not continue",
         "a\\\\\nb\n",
         0,
         {"a\\\\", "b", std::nullopt},
         2},
        {"comment at start only: mid-line # is text",
         "a#b\n#a\n",
         PARSELN_COMMENT_AT_START,
         {"a#b", "", std::nullopt},
         2},
        {"comment at start: blanks before # make it text",
         "  #a\n",
         PARSELN_COMMENT_AT_START,
         {"#a", std::nullopt},
         1},
        {"backslash then blanks does not continue",
         "a \\  \nb\n",
         0,
         {"a \\", "b", std::nullopt},
         2},
        {"no continuation flag keeps the backslash",
         "a\\\nb\n",
         PARSELN_NO_CONTINUATION,
         {"a\\", "b", std::nullopt},
         2},
        {"CR-LF line ends", "a\r\nb \r\n\r\n", 0, {"a", "b", "", std::nullopt}, 3},
        {"mixed trailing CR and LF", "a\r\r\n", 0, {"a", std::nullopt}, 1},
        {"end of input inside a continuation", "x \\", 0, {"x ", std::nullopt}, 1},
        {"lone backslash at end of input", "\\", 0, {std::nullopt}, 1},
        {"lone backslash joins the next line", "\\\nz\n", 0, {"z", std::nullopt}, 2},
        {"empty, blank and comment lines come back empty",
         "\n \t\n# c\n",
         0,
         {"", "", "", std::nullopt},
         3},
        {"missing final newline", "last", 0, {"last", std::nullopt}, 1},
        {"empty input", "", 0, {std::nullopt}, 0},
        {"three physical lines joined", "a\\\nb\\\nc\n", 0, {"abc", std::nullopt}, 3},
        {"hash inside continuation part cuts it and ends",
         "a \\\nb # c \\\nd\n",
         0,
         {"a b", "d", std::nullopt},
         3},
        {"text after an embedded NUL is dropped",
         std::string("ab\0cd\nx\n", 8),
         0,
         {"ab", "x", std::nullopt},
         2},
        {"binary bytes pass through", "\x01\xff\x80 z\n", 0, {"\x01\xff\x80 z", std::nullopt}, 1},
    };
    return cases;
}

TEST(parseln, logical_lines)
{
    scratch_dir dir;
    for (const auto &c : line_cases()) {
        SCOPED_TRACE(c.desc);
        // Each case reads a fresh stream on a file named "in".
        file_ptr fp(std::fopen(dir.write("in", c.input).c_str(), "r"));
        ASSERT_NE(fp, nullptr);
        // buf and size start empty so the reader allocates the buffer. It is kept across calls and
        // freed once per case.
        char *buf = nullptr;
        size_t size = 0;
        unsigned int lineno = 0;
        std::vector<result> got;
        // Allowing at most one call past the expected count means a reader that never returns -1
        // shows up as a mismatch instead of looping forever.
        for (size_t i = 0; i < c.want.size() + 1; i++) {
            const ssize_t len = vesk_parseln_v2(&buf, &size, &lineno, fp.get(), c.flags);
            if (len == -1) {
                got.emplace_back(std::nullopt);
                break;
            }
            ASSERT_NE(buf, nullptr);
            // An embedded NUL ends the text and is not counted in the length, which the NUL case
            // relies on.
            EXPECT_EQ(size_t(len), std::strlen(buf)) << "length must match the text";
            got.emplace_back(std::string(buf, size_t(len)));
        }
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(lineno, c.lines);
        std::free(buf);
    }
}

// The thin form takes no flags: "a#b\\" is cut at the # so it does not continue, while "c\\" joins
// "d". A null counter is accepted.
TEST(parseln, thin_form_uses_no_flags_and_counter_may_be_null)
{
    scratch_dir dir;
    file_ptr fp(std::fopen(dir.write("in", "a#b\\\nc\\\nd\n").c_str(), "r"));
    char *buf = nullptr;
    size_t size = 0;
    ASSERT_EQ(vesk_parseln(&buf, &size, nullptr, fp.get()), 1);
    EXPECT_STREQ(buf, "a");
    ASSERT_EQ(vesk_parseln(&buf, &size, nullptr, fp.get()), 2);
    EXPECT_STREQ(buf, "cd");
    EXPECT_EQ(vesk_parseln(&buf, &size, nullptr, fp.get()), -1);
    std::free(buf);
}

// The size is the smallest power of two that holds the text and its NUL, at least 64, and it never
// shrinks. For example, 63 characters need 64 bytes and fit, 64 need 65 and get 128, and 1<<20
// need 2^20+1 and get 2<<20.
TEST(parseln, buffer_grows_to_powers_of_two_with_a_floor)
{
    struct growth_case {
        const char *desc;
        size_t start_size; // 0: no buffer yet
        size_t line_len;
        size_t want_size;
    };
    constexpr growth_case cases[] = {
        {"short line gets the floor", 0, 1, 64},
        {"63 characters fit in 64", 0, 63, 64},
        {"64 characters need 128", 0, 64, 128},
        {"100 characters", 0, 100, 128},
        {"full 64-byte buffer grows", 64, 64, 128},
        {"fitting line keeps the buffer", 64, 63, 64},
        {"big buffer is not shrunk", 4096, 10, 4096},
        {"a megabyte line", 0, 1 << 20, 2 << 20},
        {"just under a megabyte", 0, (1 << 20) - 1, 1 << 20},
    };
    scratch_dir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        const std::string line(c.line_len, 'x');
        file_ptr fp(std::fopen(dir.write("in", line + "\n").c_str(), "r"));
        char *buf = nullptr;
        size_t size = c.start_size;
        if (c.start_size != 0)
            buf = static_cast<char *>(std::malloc(c.start_size));
        ASSERT_EQ(vesk_parseln(&buf, &size, nullptr, fp.get()), ssize_t(c.line_len));
        EXPECT_EQ(size, c.want_size);
        EXPECT_EQ(std::string(buf), line);
        std::free(buf);
    }
}

TEST(parseln, buffer_is_reused_across_calls_and_continuations_grow_it)
{
    scratch_dir dir;
    // 50 + 50 characters joined: the second part overflows the 64-byte
    // buffer holding the first, which must survive the move.
    const std::string a(50, 'a'), b(50, 'b');
    file_ptr fp(std::fopen(dir.write("in", a + "\\\n" + b + "\nshort\n").c_str(), "r"));
    char *buf = nullptr;
    size_t size = 0;
    // The counter is added to, not reset: the two physical lines take 10 to 12.
    unsigned int lineno = 10;
    ASSERT_EQ(vesk_parseln(&buf, &size, &lineno, fp.get()), 100);
    EXPECT_EQ(std::string(buf), a + b);
    EXPECT_EQ(size, 128u);
    EXPECT_EQ(lineno, 12u);
    ASSERT_EQ(vesk_parseln(&buf, &size, &lineno, fp.get()), 5);
    EXPECT_STREQ(buf, "short");
    // "short" fits in 128, so the buffer is reused unchanged.
    EXPECT_EQ(size, 128u);
    EXPECT_EQ(lineno, 13u);
    std::free(buf);
}

TEST(parseln, many_lines_counted)
{
    scratch_dir dir;
    std::string text;
    for (int i = 0; i < 5000; i++)
        text += "line " + std::to_string(i) + (i % 2 != 0 ? " # odd\n" : "\r\n");
    file_ptr fp(std::fopen(dir.write("in", text).c_str(), "r"));
    char *buf = nullptr;
    size_t size = 0;
    unsigned int lineno = 0;
    int count = 0;
    while (vesk_parseln(&buf, &size, &lineno, fp.get()) != -1) {
        ASSERT_EQ(std::string(buf), "line " + std::to_string(count));
        count++;
    }
    EXPECT_EQ(count, 5000);
    EXPECT_EQ(lineno, 5000u);
    EXPECT_EQ(size, 64u);
    std::free(buf);
}

TEST(parseln, read_error_ends_like_end_of_input)
{
    // A directory opens but cannot be read.
    scratch_dir dir;
    // An empty name gives the directory itself.
    file_ptr fp(std::fopen(dir.path("").c_str(), "r"));
    if (fp == nullptr)
        GTEST_SKIP() << "this C library refuses to open a directory as a stream";
    char *buf = nullptr;
    size_t size = 0;
    unsigned int lineno = 0;
    // A failed read returns -1 with no buffer allocated and no line counted, the same as empty
    // input.
    EXPECT_EQ(vesk_parseln(&buf, &size, &lineno, fp.get()), -1);
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(lineno, 0u);
}

} // namespace
