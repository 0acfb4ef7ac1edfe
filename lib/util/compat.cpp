// SPDX-License-Identifier: MIT
// Replacements for C library functions the target has and this host may
// lack; each is compiled only where the configure step found it missing.
#include <cstring>

#include <vesk/compat.h>

#if !VESK_HAVE_GETPROGNAME || !VESK_HAVE_SETPROGNAME
namespace {
// Empty until a program settles its name, so that a message printed before
// then still has a text to print.
const char *progname = "";
} // namespace
#endif

#if !VESK_HAVE_GETPROGNAME
extern "C" const char *getprogname(void)
{
    return progname;
}
#endif

#if !VESK_HAVE_SETPROGNAME
extern "C" void setprogname(const char *name)
{
    const char *slash = std::strrchr(name, '/');
    progname = slash != nullptr ? slash + 1 : name;
}
#endif

#if !VESK_HAVE_STRLCPY
extern "C" size_t strlcpy(char *dst, const char *src, size_t dsize)
{
    size_t len = std::strlen(src);
    if (dsize != 0) {
        size_t n = len < dsize ? len : dsize - 1;
        std::memcpy(dst, src, n);
        dst[n] = '\0';
    }
    return len;
}
#endif

#if !VESK_HAVE_STRLCAT
extern "C" size_t strlcat(char *dst, const char *src, size_t dsize)
{
    size_t dlen = strnlen(dst, dsize);
    if (dlen == dsize)
        return dsize + std::strlen(src);
    return dlen + strlcpy(dst + dlen, src, dsize - dlen);
}
#endif
