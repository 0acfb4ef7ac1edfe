// SPDX-License-Identifier: MIT
// The floor under a disabled trace pair: two out-of-line calls, each
// testing one variable and returning.  In a file of their own, and marked
// noinline, so the compiler can neither inline nor drop them.
#include "debug_bench_floor.hpp"

int floor_active = -1;
int floor_hits;

__attribute__((noinline)) void floor_enter(const char *, const char *, int, unsigned) noexcept
{
    if (floor_active != -1)
        floor_hits++;
}

__attribute__((noinline)) void floor_exit_int(const char *, const char *, int, unsigned,
                                              int) noexcept
{
    if (floor_active != -1)
        floor_hits++;
}
