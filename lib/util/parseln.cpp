// SPDX-License-Identifier: MIT
// The logical-line reader: one line of a text file per call, with comments
// cut, continuation lines joined and surrounding blanks trimmed, collected in
// a buffer that the caller owns and that grows to powers of two.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <vesk/util.h>

#include "util/ascii.hpp"
#include "util/trace.hpp"

namespace {

struct free_deleter {
    void operator()(char *p) const noexcept { std::free(p); }
};

// A short-line file needs one allocation; beyond 2 GiB rounding up to a power
// of two would waste more than it saves, so the size is taken as asked.
constexpr size_t MIN_LINE_BUF = 64;
constexpr size_t MAX_ROUNDED_BUF = size_t(1) << 31;

constexpr size_t grown_size(size_t want)
{
    if (want < MIN_LINE_BUF)
        return MIN_LINE_BUF;
    if (want > MAX_ROUNDED_BUF)
        return want;
    size_t size = MIN_LINE_BUF;
    while (size < want)
        size <<= 1;
    return size;
}
static_assert(grown_size(1) == 64 && grown_size(64) == 64 && grown_size(65) == 128);
static_assert(grown_size(MAX_ROUNDED_BUF) == MAX_ROUNDED_BUF);
static_assert(grown_size(MAX_ROUNDED_BUF + 1) == MAX_ROUNDED_BUF + 1);

// Trims one physical line in place: line ends, comment, continuation
// backslash and blanks.  Returns the start of what is left; *len receives
// its length and *continues whether the next physical line joins it.
char *trim_physical_line(char *line, size_t *len, int flags, bool *continues)
{
    // The text ends at its first NUL: the part after an embedded NUL byte
    // could never be seen through the returned C string anyway, and the
    // length handed back must match that string.
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        line[--n] = '\0';

    *continues = false;
    char *hash = static_cast<char *>(std::memchr(line, '#', n));
    if (hash != nullptr && ((flags & PARSELN_COMMENT_AT_START) == 0 || hash == line)) {
        // A cut line never continues, even if the comment ended in "\".
        *hash = '\0';
        n = size_t(hash - line);
    } else if ((flags & PARSELN_NO_CONTINUATION) == 0 && n > 0 && line[n - 1] == '\\' &&
               (n == 1 || line[n - 2] != '\\')) {
        line[--n] = '\0';
        *continues = true;
    }

    // Blanks before a continuation backslash belong to the joined text.
    if (!*continues) {
        while (n > 0 && vesk::ascii::is_blank(line[n - 1]))
            line[--n] = '\0';
    }
    char *start = vesk::ascii::skip_blanks(line);
    *len = n - size_t(start - line);
    return start;
}

} // namespace

extern "C" ssize_t vesk_parseln_v2(char **bufp, size_t *bufsizep, unsigned int *lineno, FILE *fp,
                                   int flags) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    std::unique_ptr<char, free_deleter> line;
    size_t linesize = 0;
    size_t total = 0;
    ssize_t result = 0;

    for (;;) {
        char *raw = line.release();
        const ssize_t nread = getdelim(&raw, &linesize, '\n', fp);
        line.reset(raw);
        if (nread == -1) {
            result = -1;
            break;
        }
        if (lineno != nullptr)
            (*lineno)++;

        size_t len = 0;
        bool continues = false;
        const char *text = trim_physical_line(line.get(), &len, flags, &continues);

        if (*bufp == nullptr || total + len >= *bufsizep) {
            char *grown = nullptr;
            size_t newsize = 0;
            if (len < SIZE_MAX - total) {
                newsize = grown_size(total + len + 1);
                grown = static_cast<char *>(std::realloc(*bufp, newsize));
            }
            if (grown == nullptr) {
                vesk_debug_printf2_v1(__func__, "", __LINE__,
                                      VESK_DEBUG_ERROR | VESK_DEBUG_LINENO | VESK_DEBUG_UTIL,
                                      "unable to allocate memory");
                result = -1;
                total = 0;
                break;
            }
            *bufp = grown;
            *bufsizep = newsize;
        }
        std::memcpy(*bufp + total, text, len + 1);
        total += len;
        if (!continues)
            break;
    }

    if (result == -1 && total == 0)
        return tr.ret_ssize(-1);
    return tr.ret_ssize(ssize_t(total));
}

extern "C" ssize_t vesk_parseln(char **bufp, size_t *bufsizep, unsigned int *lineno,
                                FILE *fp) noexcept
{
    return vesk_parseln_v2(bufp, bufsizep, lineno, fp, 0);
}
