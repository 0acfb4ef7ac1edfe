// SPDX-License-Identifier: MIT
// The exec wrapper's shell fallback, in a build whose fallback shell does
// not exist: the fallback fails too, and errno tells why.
#include <cerrno>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vesk/exec.h>

#include "test_support.hpp"

namespace {

using vesk::test::scratch_dir;

TEST(ShellFallbackDeathTest, MissingShellFailsWithENOENT)
{
    scratch_dir dir;
    const std::string script = dir / "no_interpreter_line";
    vesk::test::write_file(script, "echo ran > \"$0.out\"\n", 0755);
    auto attempt = [&] {
        char *argv[] = {const_cast<char *>("script"), nullptr};
        const int rc = vesk_execve(-1, script.c_str(), argv, environ, 0);
        _exit(rc == -1 && errno == ENOENT ? 3 : 4);
    };
    EXPECT_EXIT(attempt(), testing::ExitedWithCode(3), "");
    EXPECT_FALSE(vesk::test::exists(script + ".out"));
}

} // namespace
