// SPDX-License-Identifier: MIT
// Stand-ins with the trace calls' signatures that do only the disabled test.
#pragma once

extern int floor_active;
extern int floor_hits;

void floor_enter(const char *func, const char *file, int line, unsigned subsys) noexcept;
void floor_exit_int(const char *func, const char *file, int line, unsigned subsys,
                    int ret) noexcept;
