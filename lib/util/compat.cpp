// SPDX-License-Identifier: MIT
// The program name: the platform's where it keeps one, else the libraries'
// own.  Which one the configure step found is in vesk_config.h, a header
// of the build that is not installed.
#include "util/compat.hpp"

#include <cstdlib>
#include <cstring>

#include "vesk_config.h"

#if VESK_HAVE_GETPROGNAME != VESK_HAVE_SETPROGNAME
#error "the platform has only one of getprogname and setprogname"
#endif

#if VESK_HAVE_GETPROGNAME

const char *vesk::compat::getprogname() noexcept
{
    return ::getprogname();
}

void vesk::compat::setprogname(const char *name) noexcept
{
    ::setprogname(name);
}

#else

namespace {
// Empty until a program settles its name, so that a message printed before
// then still has a text to print.
const char *progname = "";
} // namespace

const char *vesk::compat::getprogname() noexcept
{
    return progname;
}

void vesk::compat::setprogname(const char *name) noexcept
{
    const char *slash = std::strrchr(name, '/');
    progname = slash != nullptr ? slash + 1 : name;
}

#endif
