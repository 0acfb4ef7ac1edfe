// SPDX-License-Identifier: MIT
// The range tokenizer, key=value texts and boolean words.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vesk/util.h>

namespace {

// Every token of [text, text + len) split on sep, and where the
// continuation pointer was left after the last call.
struct split_result {
    std::vector<std::string> tokens;
    size_t end_offset;
};

// Calls the splitter once with text, then repeatedly with nullptr so it resumes from last, until
// it returns null. Each token runs from its start up to last, so last must point just past each
// token.
split_result split_all(const char *text, size_t len, const char *sep)
{
    split_result r;
    const char *end = text + len;
    // A non-null start value means that if the splitter never wrote last, end_offset would not
    // match the text size and the checks fail.
    const char *last = reinterpret_cast<const char *>(0x1); // poison
    for (const char *tok = vesk_strsplit_v1(text, end, sep, &last); tok != nullptr;
         tok = vesk_strsplit_v1(nullptr, end, sep, &last)) {
        // No token may run past end.
        EXPECT_LE(last, end);
        r.tokens.emplace_back(tok, size_t(last - tok));
    }
    r.end_offset = size_t(last - text);
    return r;
}

TEST(strsplit, tokens_and_continuation)
{
    struct split_case {
        const char *desc;
        std::string text;
        const char *sep;
        std::vector<std::string> want;
    };
    // Runs of separators, including leading and trailing ones, yield no empty tokens:
    // "/dev/pts::/dev/" gives only two. An empty separator set returns the whole range as one
    // token, and NUL or high bytes count as ordinary token bytes.
    const split_case cases[] = {
        {"blank and tab runs", "  a\t b  ", " \t", {"a", "b"}},
        {"no separators in text", "word", " ", {"word"}},
        {"only separators", " \t \t", " \t", {}},
        {"empty range", "", " ", {}},
        {"empty separator set", "  a b ", "", {"  a b "}},
        {"colon path list", "/dev/pts::/dev/", ":", {"/dev/pts", "/dev/"}},
        {"NUL is a token byte", std::string("a\0b c", 5), " ", {std::string("a\0b", 3), "c"}},
        {"high bytes", "\xff\xfe \x80", " ", {"\xff\xfe", "\x80"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        const split_result r = split_all(c.text.data(), c.text.size(), c.sep);
        EXPECT_EQ(r.tokens, c.want);
        // After the final null return, last sits exactly at end in every case, even for an empty
        // range.
        EXPECT_EQ(r.end_offset, c.text.size());
    }
}

TEST(strsplit, bounded_by_end_only_and_never_writes)
{
    // The scan must stop at end even though the text goes on after it.
    const char text[] = "ab cd ef";
    // With length 4 only "ab c" is seen, so the last token is cut to "c".
    const split_result r = split_all(text, 4, " ");
    EXPECT_EQ(r.tokens, (std::vector<std::string>{"ab", "c"}));
    // The buffer is unchanged, so the splitter writes no terminators into it.
    EXPECT_STREQ(text, "ab cd ef");

    // Starting past the end gives null and puts the continuation at end.
    const char *last = nullptr;
    EXPECT_EQ(vesk_strsplit_v1(text + 5, text + 4, " ", &last), nullptr);
    EXPECT_EQ(last, text + 4);
}

TEST(new_key_val, joins_key_and_value)
{
    struct kv_case {
        const char *key, *value, *want;
    };
    // Key and value are always joined by '=', even when both are empty, and an '=' inside the
    // value is kept as is.
    constexpr kv_case cases[] = {
        {"LD_PRELOAD", "/lib/x.so", "LD_PRELOAD=/lib/x.so"},
        {"", "", "="},
        {"A", "b=c", "A=b=c"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.want);
        char *kv = vesk_new_key_val_v1(c.key, c.value);
        ASSERT_NE(kv, nullptr);
        EXPECT_STREQ(kv, c.want);
        // The result is heap memory that the caller owns and releases with std::free.
        std::free(kv);
    }
}

TEST(strtobool, words)
{
    struct bool_case {
        const char *text;
        int want;
    };
    // Only exact words match, in any letter case: 1, yes, true and on give 1, while 0, no, false
    // and off give 0. Prefixes, padded words, longer words and the empty string give -1.
    constexpr bool_case cases[] = {
        {"1", 1},     {"0", 0},     {"yes", 1},    {"Yes", 1}, {"YES", 1}, {"true", 1},
        {"TrUe", 1},  {"on", 1},    {"ON", 1},     {"off", 0}, {"OFF", 0}, {"no", 0},
        {"No", 0},    {"false", 0}, {"FALSE", 0},  {"10", -1}, {"01", -1}, {"y", -1},
        {"ye", -1},   {"onx", -1},  {"of", -1},    {"o", -1},  {"", -1},   {"yes ", -1},
        {" yes", -1}, {"nope", -1}, {"truex", -1}, {"t", -1},  {"2", -1},  {"\xff", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // The sentinel shows that errno is left untouched, even when the result is -1.
        errno = 1234;
        EXPECT_EQ(vesk_strtobool_v1(c.text), c.want);
        EXPECT_EQ(errno, 1234);
    }
}

} // namespace
