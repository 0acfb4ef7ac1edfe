// SPDX-License-Identifier: MIT
// Knowing when a test runs under user-mode emulation (the cross builds run
// every test under qemu-user), and skipping what cannot run there.
#pragma once

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace vesk::test {

// True when the test runs under a user-mode emulator.  CTest sets
// VESK_UNDER_EMULATION=1 for every test of a cross build with an emulator.
//
// User-mode emulation translates system calls for one process; it is no
// machine.  Among what it cannot give:
//  - starting another target program: execve of a target binary fails
//    (the host kernel cannot run it), so neither re-executing oneself nor
//    preloading a target library into a child works;
//  - /proc/self/stat as the kernel writes it: the emulator rewrites the
//    file and leaves most fields 0, the terminal (tty_nr) among them;
//  - seccomp filters, which would apply to the emulator's own calls.
inline bool under_emulation() noexcept
{
    const char *v = std::getenv("VESK_UNDER_EMULATION");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

} // namespace vesk::test

// Skips the current test under emulation, stating why:
//   VESK_SKIP_UNDER_EMULATION("re-executes a target program");
#define VESK_SKIP_UNDER_EMULATION(why)                                                        \
    do {                                                                                      \
        if (::vesk::test::under_emulation())                                                  \
            GTEST_SKIP() << "not available under user-mode emulation: " << (why);             \
    } while (0)
