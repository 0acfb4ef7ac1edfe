// SPDX-License-Identifier: MIT
// verify_logjson's comparison of an expected-output file with the text the
// JSON writer generates, fed to it in parts as they are written.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "util/block_lines.hpp"

// The lines of the expected output, each with its newline when it has one.
class line_reader {
public:
    explicit line_reader(FILE *fp) : lines_(fp, BLOCK) {}

    // The next line; false at the end of the stream, and when it cannot be
    // read: error() then gives the errno value.
    bool next(std::string_view &line)
    {
        char *start;
        size_t len;
        if (!lines_.next(start, len))
            return false;
        line = std::string_view(start, len);
        return true;
    }
    int error() const { return lines_.error(); }
    std::string_view unread() const { return lines_.unread(); }
    void pass(size_t n) { lines_.pass(n); }

    // How much is read at a time: the first block, and each later read
    // while the lines fit in it (a longer line doubles the block).
    static constexpr size_t BLOCK = size_t{256} * 1024;

private:
    vesk::block_lines lines_;
};

// Compares the expected-output file, line by line, with the generated text:
// the file's first line may be "{", a "}" line after the end of the text is
// skipped, each other line must match the text at the cursor (after one line
// break there) for its length without the newline, stopping early at a NUL
// byte in the line where the text ends, and the text may go on past the
// file's end.
//
// The text comes in parts of any size (feed) and then ends (finish); the
// verdict and the report are those of comparing the whole text at once.
// A line is settled as soon as the parts seen decide it, and no part is
// kept: the matched start of a line is the expected line itself.
class text_comparer {
public:
    // Reads the expected output from expected, from where it stands; name
    // is the file's name in the reports.
    text_comparer(FILE *expected, const char *name) : lines_(expected), name_(name) {}
    text_comparer(const text_comparer &) = delete;
    text_comparer &operator=(const text_comparer &) = delete;

    // The next part of the generated text.
    void feed(std::string_view part);
    // The generated text is complete.
    void finish();
    // feed() as a JSON writer's sink; closure is the comparer.
    static void sink(const char *text, size_t len, void *closure);

    // After finish(): whether the expected output was read whole and
    // matched.
    bool same() const { return !mismatch_ && read_errno_ == 0; }
    // After finish(): the three-line mismatch report on standard error, or a
    // warning naming the expected-output file and the error that stopped
    // its reading; nothing when the file matched.
    void report() const;

private:
    enum class step {
        next_line,  // read the next expected line
        line_start, // at the start of a line: step over a line break?
        compare,    // compare the rest of the line with the text
        collect,    // after a mismatch: take the rest of the report's text
        done,
    };

    bool read_line();
    void pass_matching_lines(std::string_view &part);
    bool line_is(std::string_view text) const { return line_ == text; }
    void mismatch(size_t at, std::string_view rest);

    line_reader lines_;
    const char *name_;
    std::string_view line_; // with its newline, if it has one
    size_t cmp_len_ = 0;    // without it: what is compared
    size_t at_ = 0;        // how much of that matched so far
    unsigned int lineno_ = 0;
    step step_ = step::next_line;

    bool mismatch_ = false;
    unsigned int mismatch_line_ = 0;
    std::string expected_line_; // as read, its newline included
    std::string got_;           // the text compared with it
    size_t got_missing_ = 0;    // text still to be added to got_
    int read_errno_ = 0;
};
