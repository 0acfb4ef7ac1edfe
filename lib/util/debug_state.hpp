// SPDX-License-Identifier: MIT
// The debug framework's process-wide registry, shared by the registration
// side and the writing side.  Single-threaded: no locks.
#pragma once

#include <cstddef>
#include <limits>
#include <sys/types.h>

#include <vesk/debug.h>

// The registry is the library's own: hidden from the dynamic symbol table,
// so that even position-independent code reaches it directly.
#pragma GCC visibility push(hidden)

namespace vesk::debug {

// One open debug file of an instance, with its per-subsystem settings.
struct output {
    output *next;
    char *filename;
    int *settings; // max_subsystem + 1 entries: highest priority index to write, -1 none
    int fd;
};

// One registered program or module.
struct instance {
    char *program;
    const char *const *subsystems; // borrowed, null-terminated
    unsigned int *subsystem_ids;   // borrowed, or null for the positions themselves
    unsigned int max_subsystem;
    unsigned int refcnt;
    output *outputs; // newest first
};

extern instance *instances[VESK_DEBUG_INSTANCE_MAX];
extern int last_instance;
// Every debug call tests this first; -1 keeps the disabled path to one load
// and one compare.
extern int active_instance;

// "[%d] " with the process id (never negative): the brackets, the blank and
// the terminator around the digits of the largest pid.
constexpr size_t PIDSTR_SIZE = sizeof("[] ") + std::numeric_limits<pid_t>::digits10 + 1;
extern char pidstr[PIDSTR_SIZE];
extern size_t pidlen;

// The subsystem index and priority index that a level word addresses.
constexpr unsigned subsystem_index(unsigned level) noexcept
{
    return (level >> 6) - 1; // wraps for levels below 64, which no output wants
}
constexpr int priority_index(unsigned level) noexcept
{
    return int(level & 15) - 1;
}

// Whether out, an output of inst, wants a message at level.
inline bool wants(const instance &inst, const output &out, unsigned level) noexcept
{
    const unsigned s = subsystem_index(level);
    return s <= inst.max_subsystem && out.settings[s] >= priority_index(level);
}

// Makes pidstr and pidlen from the current process id.
void make_pidstr() noexcept;

} // namespace vesk::debug

#pragma GCC visibility pop
