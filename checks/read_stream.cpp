// SPDX-License-Identifier: MIT
// Input streams of verify_logjson: unbuffered, since each has one reader
// that reads it in large blocks of its own, and a copy in memory for an
// input that must be read twice but cannot be rewound.
#include "read_stream.hpp"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

bool read_stream::open(const char *path)
{
    close();
    fp_ = std::fopen(path, "r");
    if (fp_ == nullptr)
        return false;
    // The parser and the line reader read their blocks straight from the
    // file; a buffer here would copy each byte once more.
    std::setvbuf(fp_, nullptr, _IONBF, 0);
    return true;
}

bool read_stream::rewindable() const
{
    return lseek(fileno(fp_), 0, SEEK_CUR) != -1;
}

bool read_stream::keep_in_memory()
{
    char *text = nullptr;
    size_t len = 0;
    size_t size = 0;
    for (;;) {
        if (len == size) {
            size = size == 0 ? FIRST_COPY_SIZE : size * 2;
            auto *bigger = static_cast<char *>(std::realloc(text, size));
            if (bigger == nullptr) {
                std::free(text);
                errno = ENOMEM;
                return false;
            }
            text = bigger;
        }
        const size_t n = std::fread(text + len, 1, size - len, fp_);
        len += n;
        if (len < size)
            break;
    }
    if (std::ferror(fp_) != 0) {
        std::free(text);
        return false;
    }
    if (len == 0) {
        // Nothing to keep: the stream reads as empty from its end too.
        std::free(text);
        return true;
    }
    FILE *mem = fmemopen(text, len, "r");
    if (mem == nullptr) {
        std::free(text);
        return false;
    }
    close();
    fp_ = mem;
    kept_ = text;
    return true;
}

void read_stream::close()
{
    if (fp_ != nullptr)
        std::fclose(fp_);
    std::free(kept_);
    fp_ = nullptr;
    kept_ = nullptr;
}
