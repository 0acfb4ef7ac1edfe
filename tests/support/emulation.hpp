// SPDX-License-Identifier: MIT
// Knowing when a test runs under user-mode emulation (the cross builds run
// every test under qemu-user), and skipping what cannot run there.
#pragma once

#include <gtest/gtest.h>

namespace vesk::test {

// True when the test runs under a user-mode emulator: in a cross build,
// whose emulator the build hands every test as VESK_TEST_EMULATOR (empty
// in a native build).
//
// User-mode emulation translates system calls for one process; it is no
// machine.  Among what it cannot give:
//  - starting another target program: execve of a target binary fails
//    (the host kernel cannot run it), so neither re-executing oneself nor
//    preloading a target library into a child works;
//  - /proc/self/stat as the kernel writes it: the emulator rewrites the
//    file and leaves most fields 0, the terminal (tty_nr) among them;
//  - seccomp filters, which would apply to the emulator's own calls.
constexpr bool under_emulation() noexcept
{
    return VESK_TEST_EMULATOR[0] != '\0';
}

} // namespace vesk::test

// Skips the current test under emulation, stating why:
//   VESK_SKIP_UNDER_EMULATION("re-executes a target program");
#define VESK_SKIP_UNDER_EMULATION(why)                                                        \
    do {                                                                                      \
        if (::vesk::test::under_emulation())                                                  \
            GTEST_SKIP() << "not available under user-mode emulation: " << (why);             \
    } while (0)
