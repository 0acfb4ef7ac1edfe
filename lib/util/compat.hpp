// SPDX-License-Identifier: MIT
// The C library functions the libraries use that not every platform has,
// under names of the libraries' own.  Nothing here is part of the API: a
// program that links the libraries may define strlcpy or getprogname
// itself, and neither clashes with these nor is called in their place.
#pragma once

#include <cstddef>
#include <cstring>

namespace vesk::compat {

// The process-wide program name that every message and debug line starts
// with.  Where the platform keeps one (getprogname and setprogname, as on
// Android and the BSDs) these are the platform's; elsewhere the libraries
// keep it, the empty text until a program settles it.
const char *getprogname() noexcept;
// Sets the program name to the part of name after its last "/".  name must
// stay valid for the life of the process; nothing is copied.
void setprogname(const char *name) noexcept;

// Copies src into dst of size dsize, always terminating when dsize > 0.
// Returns strlen(src); a result >= dsize means the copy was cut.
inline size_t strlcpy(char *dst, const char *src, size_t dsize) noexcept
{
    const size_t len = std::strlen(src);
    if (dsize != 0) {
        const size_t n = len < dsize ? len : dsize - 1;
        std::memcpy(dst, src, n);
        dst[n] = '\0';
    }
    return len;
}

// Appends src to the text in dst of size dsize, always terminating when
// there is room.  Returns the length of the text it tried to make; a
// result >= dsize means the text was cut.
inline size_t strlcat(char *dst, const char *src, size_t dsize) noexcept
{
    const void *end = std::memchr(dst, '\0', dsize);
    if (end == nullptr)
        return dsize + std::strlen(src);
    const auto dlen = size_t(static_cast<const char *>(end) - dst);
    return dlen + strlcpy(dst + dlen, src, dsize - dlen);
}

} // namespace vesk::compat
