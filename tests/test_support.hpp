// Helpers shared by the tests: knowing when the test runs under user-mode
// emulation (the aarch64 cross build runs every test under qemu-user).
#pragma once

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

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

// How to start the target program at path under the name argv0: the file
// to execute and the argument vector so far (append the program's own
// arguments, then execv(file, argv)).  Natively that is the program itself;
// in a cross build it is the emulator running the program (qemu-user's -0
// sets the name the program sees).
struct target_command {
    std::string file;
    std::vector<std::string> argv;
};

inline target_command command_for(const std::string &path, const std::string &argv0)
{
    std::vector<std::string> emulator;
#ifdef VESK_TEST_EMULATOR
    std::istringstream words(VESK_TEST_EMULATOR);
    for (std::string w; words >> w;)
        emulator.push_back(w);
#endif
    if (emulator.empty())
        return {path, {argv0}};
    target_command cmd{emulator[0], emulator};
    cmd.argv.insert(cmd.argv.end(), {"-0", argv0, path});
    return cmd;
}

} // namespace vesk::test

// Skips the current test under emulation, stating why:
//   VESK_SKIP_UNDER_EMULATION("re-executes a target program");
#define VESK_SKIP_UNDER_EMULATION(why)                                                        \
    do {                                                                                      \
        if (::vesk::test::under_emulation())                                                  \
            GTEST_SKIP() << "not available under user-mode emulation: " << (why);             \
    } while (0)
