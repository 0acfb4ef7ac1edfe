// SPDX-License-Identifier: MIT
// The line-by-line comparison of verify_logjson, over generated text that
// arrives in parts.
#include "text_comparer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <vesk/messages.h>

#include "util/byte_scan.hpp"

namespace {

// Length of the common start of a and b, both n bytes long.
size_t common_prefix(const char *a, const char *b, size_t n)
{
    if (std::memcmp(a, b, n) == 0)
        return n;
    size_t i = 0;
    while (a[i] == b[i])
        i++;
    return i;
}

} // namespace

// The first step of feed() and finish() alike: reads the next expected
// line, passing over a first line that is the printed object's "{", and
// goes on at its start; false, and nothing more to compare, at the end of
// the file or when it cannot be read.
bool text_comparer::read_line()
{
    do {
        if (!lines_.next(line_)) {
            read_errno_ = lines_.error();
            step_ = step::done;
            return false;
        }
        lineno_++;
    } while (lineno_ == 1 && line_is("{\n"));
    cmp_len_ = line_.size();
    if (cmp_len_ > 0 && line_[cmp_len_ - 1] == '\n')
        cmp_len_--;
    at_ = 0;
    step_ = step::line_start;
    return true;
}

// Passes over the expected lines, read and at hand, that the text repeats
// byte for byte, each after the line break that the text has before it:
// the verdict of comparing them one at a time, found at once.  The text
// has no NUL, so neither have the lines it matched, and only the first
// line can be the object's "{" or the last the "}" after the text: one
// line at a time is left to do that (and to read more, and to report).
void text_comparer::pass_matching_lines(std::string_view &part)
{
    if (lineno_ == 0 || part.size() < 2 || part.front() != '\n')
        return;
    const std::string_view unread = lines_.unread();
    const size_t n = std::min(unread.size(), part.size() - 1);
    size_t same = common_prefix(unread.data(), part.data() + 1, n);
    // Whole lines only: up to the last newline that matched.
    while (same > 0 && unread[same - 1] != '\n')
        same--;
    if (same == 0)
        return;
    lineno_ += unsigned(vesk::byte_scan::count(unread.data(), same, '\n'));
    lines_.pass(same);
    // The text goes on at the line break that matched the last newline,
    // where the next line starts.
    part.remove_prefix(same);
}

// The line differs at byte at from the text, which goes on with rest.  The
// report shows as much text as the line is long; the part that matched is
// the line's own start.
void text_comparer::mismatch(size_t at, std::string_view rest)
{
    mismatch_ = true;
    mismatch_line_ = lineno_;
    expected_line_.assign(line_);
    got_.assign(line_.data(), at);
    got_missing_ = cmp_len_ - at;
    step_ = step::collect;
    feed(rest);
}

void text_comparer::feed(std::string_view part)
{
    for (;;) {
        switch (step_) {
        case step::next_line:
            pass_matching_lines(part);
            if (!read_line())
                return;
            [[fallthrough]];
        case step::line_start:
            // Whether the text ends here, or a line break comes, is told by
            // the next part.
            if (part.empty())
                return;
            if (part.front() == '\n')
                part.remove_prefix(1);
            step_ = step::compare;
            [[fallthrough]];
        case step::compare: {
            const size_t n = std::min(cmp_len_ - at_, part.size());
            const size_t same = common_prefix(line_.data() + at_, part.data(), n);
            if (same < n) {
                // The text holds no NUL: a NUL in the line differs here.
                mismatch(at_ + same, part.substr(same));
                return;
            }
            at_ += n;
            part.remove_prefix(n);
            if (at_ < cmp_len_)
                return;
            step_ = step::next_line;
            continue;
        }
        case step::collect: {
            const size_t n = std::min(got_missing_, part.size());
            got_.append(part.data(), n);
            got_missing_ -= n;
            if (got_missing_ == 0)
                step_ = step::done;
            return;
        }
        case step::done:
            return;
        }
    }
}

void text_comparer::finish()
{
    for (;;) {
        switch (step_) {
        case step::next_line:
            if (!read_line())
                return;
            [[fallthrough]];
        case step::line_start:
            if (line_is("}\n")) {
                step_ = step::next_line;
                continue;
            }
            step_ = step::compare;
            [[fallthrough]];
        case step::compare:
            // At the end of the text: what is left of the line matches when
            // it is empty or stops at a NUL, as the text's end does.
            if (at_ < cmp_len_ && line_[at_] != '\0') {
                mismatch(at_, {});
                step_ = step::done;
                return;
            }
            step_ = step::next_line;
            continue;
        case step::collect:
            step_ = step::done;
            return;
        case step::done:
            return;
        }
    }
}

void text_comparer::sink(const char *text, size_t len, void *closure)
{
    static_cast<text_comparer *>(closure)->feed(std::string_view(text, len));
}

void text_comparer::report() const
{
    if (read_errno_ != 0) {
        errno = read_errno_;
        vesk_warn_v1("%s", name_);
        return;
    }
    if (!mismatch_)
        return;
    std::fprintf(stderr, "%s: mismatch on line %u\n", name_, mismatch_line_);
    // The lines may hold NUL bytes: written whole, not as C strings.
    const std::string expected = "expected: " + expected_line_;
    std::fwrite(expected.data(), 1, expected.size(), stderr);
    const std::string got = "got     : " + got_ + "\n";
    std::fwrite(got.data(), 1, got.size(), stderr);
}
