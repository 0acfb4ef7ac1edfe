// SPDX-License-Identifier: MIT
// The streams verify_logjson reads its inputs and expected outputs from.
#pragma once

#include <cstddef>
#include <cstdio>

// A stream opened for reading without a buffer: its one reader (the parser,
// or the comparison's line reader) reads it in large blocks of its own, so
// the lines of a big file come with few system calls and one copy.  Closed
// with the object.
class read_stream {
public:
    read_stream() = default;
    read_stream(const read_stream &) = delete;
    read_stream &operator=(const read_stream &) = delete;
    ~read_stream() { close(); }

    // Opens path; false (with errno set) when it cannot be opened.
    bool open(const char *path);
    FILE *get() const { return fp_; }
    explicit operator bool() const { return fp_ != nullptr; }

    // Whether the stream can be read again from its start: a file can; a
    // pipe, a FIFO or a terminal cannot.
    bool rewindable() const;

    // Reads the rest of the stream into memory and goes on reading from
    // there, where it can be rewound.  False (errno set) when it cannot be
    // read or memory runs short.
    bool keep_in_memory();

private:
    // The first size of the copy in memory, which doubles as it fills.
    static constexpr size_t FIRST_COPY_SIZE = 256 * 1024;

    void close();

    FILE *fp_ = nullptr;
    char *kept_ = nullptr;
};
