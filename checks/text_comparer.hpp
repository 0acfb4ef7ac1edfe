// SPDX-License-Identifier: MIT
// verify_logjson's comparison of an expected-output file with the text the
// JSON writer generates, fed to it in parts as they are written.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// The lines of a stream, read a block at a time and handed out where they
// lie in the block, with no copy each: a line is good until the next one is
// read.  It reads the stream from where it stands, and must be its only
// reader from then on; the stream is best unbuffered (setvbuf _IONBF), or
// in memory, since a buffer of its own would only copy every byte once more.
class line_reader {
public:
    explicit line_reader(FILE *fp) : fp_(fp) {}
    ~line_reader();
    line_reader(const line_reader &) = delete;
    line_reader &operator=(const line_reader &) = delete;

    // The next line, its newline included when it has one.  False at the
    // end of the stream, and when it cannot be read: error() then gives the
    // errno value (a line cut short by the error is not handed out).
    bool next(std::string_view &line);
    int error() const { return error_; }

    // The bytes read and not yet handed out as lines, where they lie.
    std::string_view unread() const { return {buf_ + start_, end_ - start_}; }
    // Hands out the first n of those all at once, as if line by line; they
    // must end with a newline.
    void pass(size_t n)
    {
        start_ += n;
        scanned_ = 0;
    }

    // How much is read at a time: the first block, and each later read
    // while the lines fit in it (a longer line doubles the block).
    static constexpr size_t BLOCK = size_t{256} * 1024;

private:
    bool fill();

    FILE *fp_;
    char *buf_ = nullptr;
    size_t size_ = 0;
    size_t start_ = 0;   // the first byte not handed out
    size_t scanned_ = 0; // bytes from start_ on known to hold no newline
    size_t end_ = 0;     // the end of what was read
    bool at_eof_ = false;
    int error_ = 0;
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
