// SPDX-License-Identifier: MIT
// The lines of a stream, read a block at a time and handed out where they
// lie in the block, with no copy each (as getdelim makes): how the I/O-log
// parser reads its input, and verify_logjson its expected output.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "util/byte_scan.hpp"

namespace vesk {

// Reads the stream from where it stands to its end, and must be its only
// reader from then on; the stream is best unbuffered (setvbuf _IONBF), or
// in memory, since a buffer of its own would only copy every byte once
// more.  The block grows (doubling) only when one line fills it.
class block_lines {
public:
    // block: the size of the first block, and so of each read while the
    // lines fit in it.
    block_lines(FILE *fp, size_t block) noexcept : fp_(fp), block_(block) {}
    ~block_lines() { std::free(buf_); }
    block_lines(const block_lines &) = delete;
    block_lines &operator=(const block_lines &) = delete;

    // The next line, where it lies and its length, its newline included
    // when it has one; good until the next call.  The block holds
    // byte_scan::PADDING + 1 zero bytes past what was read, so a line may
    // be changed in place up to one byte past its end, and a search may
    // run a whole vector past that.  False at the end of the stream, and
    // when it cannot be read: error() then gives the errno value (a line
    // cut short by the error is not handed out).
    bool next(char *&line, size_t &len);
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

private:
    static constexpr size_t PADDING = byte_scan::PADDING + 1;

    bool fill();

    FILE *fp_;
    size_t block_;
    char *buf_ = nullptr;
    size_t size_ = 0;    // bytes in buf_, the padding included
    size_t start_ = 0;   // the first byte not handed out
    size_t scanned_ = 0; // bytes from start_ on known to hold no newline
    size_t end_ = 0;     // the end of what was read
    bool at_eof_ = false;
    int error_ = 0;
};

// Reads more after what is left of the block, which moves to its start; the
// block doubles when a line fills it.  Its size stays a power of two, as an
// allocator likes, the padding inside it.  False when nothing more comes,
// at_eof_ or error_ saying why.
inline bool block_lines::fill()
{
    if (start_ > 0) {
        std::memmove(buf_, buf_ + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    if (size_ == 0 || end_ == size_ - PADDING) {
        const size_t size = size_ == 0 ? block_ : 2 * size_;
        char *grown = size < size_ ? nullptr : static_cast<char *>(std::realloc(buf_, size));
        if (grown == nullptr) {
            error_ = ENOMEM;
            return false;
        }
        buf_ = grown;
        size_ = size;
    }
    const size_t n = std::fread(buf_ + end_, 1, size_ - PADDING - end_, fp_);
    std::memset(buf_ + end_ + n, 0, PADDING);
    if (n > 0) {
        end_ += n;
        return true;
    }
    if (std::ferror(fp_) != 0)
        error_ = errno != 0 ? errno : EIO;
    else
        at_eof_ = true;
    return false;
}

inline bool block_lines::next(char *&line, size_t &len)
{
    for (;;) {
        char *const from = buf_ + start_;
        const size_t left = end_ - start_;
        const char *nl =
            left > scanned_
                ? static_cast<const char *>(std::memchr(from + scanned_, '\n', left - scanned_))
                : nullptr;
        if (nl != nullptr) {
            line = from;
            len = size_t(nl - from) + 1;
            start_ += len;
            scanned_ = 0;
            return true;
        }
        scanned_ = left;
        if (!at_eof_ && error_ == 0) {
            errno = 0;
            if (fill())
                continue;
        }
        if (error_ != 0 || left == 0)
            return false;
        // The last line, without a newline, where the failed fill moved it.
        line = buf_ + start_;
        len = end_ - start_;
        start_ = end_;
        scanned_ = 0;
        return true;
    }
}

} // namespace vesk
