// SPDX-License-Identifier: MIT
// Settling the program name that every message and debug line starts with.
#include <cstring>
#include <string_view>

#include <vesk/messages.h>

#include "util/compat.hpp"

namespace {

// A libtool wrapper runs the real binary as "lt-name"; report it as "name".
const char *strip_libtool_prefix(const char *candidate)
{
    if (std::strncmp(candidate, "lt-", 3) == 0 && candidate[3] != '\0')
        return candidate + 3;
    return candidate;
}

// The platform's own name wins; name serves only when there is none.
const char *candidate_name(const char *name)
{
    const char *current = vesk::compat::getprogname();
    if (current == nullptr || *current == '\0')
        return name != nullptr ? vesk_basename_v1(name) : current;
    return current;
}

void settle(const char *candidate)
{
    // Only a different text is stored, so the platform's name is left alone
    // when it was kept as it was.
    if (candidate != nullptr && candidate != vesk::compat::getprogname())
        vesk::compat::setprogname(candidate);
}

} // namespace

extern "C" const char *vesk_basename_v1(const char *path) noexcept
{
    const char *slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

extern "C" void vesk_progname_init_v1(const char *name) noexcept
{
    const char *candidate = candidate_name(name);
    if (candidate != nullptr)
        candidate = strip_libtool_prefix(candidate);
    settle(candidate);
}

extern "C" void vesk_progname_init_allow_v1(const char *name, const char *const allowed[]) noexcept
{
    const char *candidate = candidate_name(name);
    if (candidate != nullptr)
        candidate = strip_libtool_prefix(candidate);
    const char *chosen = allowed[0];
    for (size_t i = 0; candidate != nullptr && allowed[i] != nullptr; i++) {
        if (std::strcmp(candidate, allowed[i]) == 0) {
            chosen = candidate;
            break;
        }
    }
    settle(chosen);
}
