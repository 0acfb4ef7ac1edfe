// SPDX-License-Identifier: MIT
// The exec wrapper's shell fallback, in a build whose fallback shell is
// /bin/sh: a file the kernel refuses as not executable is run by the shell
// with the file's path and its own arguments.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vesk/exec.h>

#include "test_support.hpp"

namespace {

using vesk::test::scratch_dir;

// A script without an interpreter line: it writes its argument count, its
// $0 and its arguments, one per line, to "$0.out".
std::string write_script(const scratch_dir &dir)
{
    const std::string script = dir / "no_interpreter_line";
    vesk::test::write_file(script, "printf '%s\\n' \"$#\" \"$0\" \"$@\" > \"$0.out\"\n", 0755);
    return script;
}

TEST(ShellFallback, ScriptWithoutInterpreterLineRunsThroughTheShell)
{
    VESK_SKIP_UNDER_EMULATION("starts other programs");
    struct fallback_case {
        const char *desc;
        std::vector<std::string> args; // the script's own argument vector
        std::vector<std::string> want_args;
    };
    const fallback_case cases[] = {
        {"arguments after the name are passed on; the name is not",
         {"its-own-name", "a", "b c", ""},
         {"a", "b c", ""}},
        {"name only", {"its-own-name"}, {}},
        {"empty argument vector", {}, {}},
    };
    for (const fallback_case &c : cases) {
        SCOPED_TRACE(c.desc);
        scratch_dir dir;
        const std::string script = write_script(dir);
        std::vector<std::string> args = c.args;
        const auto r = vesk::test::run_in_child([&] {
            std::vector<char *> argv = vesk::test::c_vector(args);
            vesk_execve(-1, script.c_str(), argv.data(), environ, 0);
        });
        EXPECT_EQ(r.status, 0) << r.describe() << r.err;
        std::string want = std::to_string(c.want_args.size()) + "\n" + script + "\n";
        for (const std::string &a : c.want_args)
            want += a + "\n";
        EXPECT_EQ(vesk::test::read_file(script + ".out"), want);
    }
}

// A program held by descriptor gets no fallback: the call returns -1 with
// the kernel's ENOEXEC and the shell never runs.
TEST(ShellFallbackDeathTest, NoFallbackWhenTheProgramIsGivenByDescriptor)
{
    scratch_dir dir;
    const std::string script = write_script(dir);
    auto attempt = [&] {
        const int fd = open(script.c_str(), O_RDONLY);
        char *argv[] = {const_cast<char *>("script"), nullptr};
        const int rc = vesk_execve(fd, script.c_str(), argv, environ, 0);
        _exit(fd != -1 && rc == -1 && errno == ENOEXEC ? 3 : 4);
    };
    EXPECT_EXIT(attempt(), testing::ExitedWithCode(3), "");
    EXPECT_FALSE(vesk::test::exists(script + ".out"));
}

} // namespace
