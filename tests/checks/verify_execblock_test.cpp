// SPDX-License-Identifier: MIT
// verify_execblock end to end: with our blocking library, with a library
// that blocks nothing, its report lines for every kind of status, its
// command line, how it finds itself to run again (with /proc and without),
// and its refusal to check where the command it tries to start cannot run
// anyway or where the second stage gave no verdict of its own.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <paths.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "vesk_paths.h"

namespace {

using vesk::test::program_result;
using vesk::test::scratch_dir;

// A sanitizer runtime wants to be the first library loaded; the preloaded
// library comes first by design.  (Ignored by a build without sanitizers.)
std::vector<std::string> environment(std::vector<std::string> extra = {})
{
    std::vector<std::string> env = {"PATH=/usr/bin:/bin",
                                    "ASAN_OPTIONS=verify_asan_link_order=0"};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Runs path with args as its whole argument vector in env; with search,
// path is looked up along the PATH of env.
program_result run_program(const std::string &path, const std::vector<std::string> &args,
                           std::vector<std::string> env, const std::string &cwd = "",
                           bool search = false)
{
    vesk::test::run_options opts;
    opts.env = std::move(env);
    opts.cwd = cwd;
    opts.search = search;
    return vesk::test::run_program(path, args, opts);
}

program_result verify(std::vector<std::string> args, std::vector<std::string> extra_env = {})
{
    args.insert(args.begin(), VERIFY_EXECBLOCK);
    return run_program(VERIFY_EXECBLOCK, args, environment(extra_env));
}

// Puts the calling process into a mount namespace of its own whose mounts
// do not propagate back.  Returns false, with errno set, when it cannot.
bool enter_private_mounts()
{
    return unshare(CLONE_NEWNS) == 0 &&
           mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Why a child cannot have a private mount namespace here, or "" when it can.
std::string private_mounts_unavailable()
{
    const auto r = vesk::test::run_in_child([] {
        if (!enter_private_mounts()) {
            std::fprintf(stderr, "%s", std::strerror(errno));
            _exit(1);
        }
        _exit(0);
    });
    return r.status == 0 ? "" : "mount namespaces are not permitted here (" + r.err + ")";
}

constexpr const char *both_ok = "verify_execblock: OK (execl)\n"
                                "verify_execblock: OK (system)\n";

class VerifyExecblock : public testing::Test {
protected:
    void SetUp() override { VESK_SKIP_UNDER_EMULATION("runs itself again as a target program"); }
};

TEST_F(VerifyExecblock, OurLibraryBlocksBothAttempts)
{
    const auto r = verify({VESK_NOEXEC});
    EXPECT_EQ(r.out, both_ok);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0) << r.describe();
}

TEST_F(VerifyExecblock, LibraryThatBlocksNothingFailsBoth)
{
    const auto r = verify({PRELOAD_NOTHING});
    EXPECT_EQ(r.out, "verify_execblock: FAIL (execl) [0]\n"
                     "verify_execblock: FAIL (system) [0]\n");
    EXPECT_EQ(r.status, 2) << r.describe();
}

TEST_F(VerifyExecblock, WrongNumberOfArgumentsGivesTheUsageLine)
{
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{}, std::vector<std::string>{"rexec", "x"}}) {
        SCOPED_TRACE(args.size());
        const auto r = verify(args);
        EXPECT_EQ(r.err, "usage: verify_execblock regress | /path/to/vesk_noexec.so\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 1) << r.describe();
    }
}

// Only "rexec" itself is the check mode.  Any other word names a library:
// a bare name is found along the library path, where a copy of ours waits
// under that name, so blocking shows that the word was taken as the path.
TEST_F(VerifyExecblock, OtherWordsAreLibraryPaths)
{
    for (const char *word : {"regress", "REXEC", "Rexec"}) {
        SCOPED_TRACE(word);
        scratch_dir dir;
        std::filesystem::copy_file(VESK_NOEXEC, dir / word);
        const auto r = verify({word}, {"LD_LIBRARY_PATH=" + dir.path()});
        EXPECT_EQ(r.out, both_ok);
        EXPECT_EQ(r.status, 0) << r.describe() << r.err;
    }
}

// Every kind of status gets its own line.  The fake library kills the
// execl child with SIGKILL and makes system() return a chosen status.
TEST_F(VerifyExecblock, ReportLines)
{
    struct report_case {
        const char *desc;
        int system_status;
        const char *line;
        bool blocked;
    };
    const report_case cases[] = {
        {"-1", -1, "verify_execblock: OK (system)\n", true},
        {"exit code 127", 127 << 8, "verify_execblock: OK (system)\n", true},
        {"exit code 0", 0, "verify_execblock: FAIL (system) [0]\n", false},
        {"other exit code", 3 << 8, "verify_execblock: FAIL (system) [3]\n", false},
        {"killed by a signal", 9, "verify_execblock: FAIL (system) [signal 9]\n", false},
        {"killed with a core", 0x80 | 11, "verify_execblock: FAIL (system) [signal 11]\n", false},
        {"stopped", (19 << 8) | 0x7f, "verify_execblock: FAIL (system) [status 4991]\n", false},
    };
    for (const report_case &c : cases) {
        SCOPED_TRACE(c.desc);
        const auto r = verify({PRELOAD_FAKE_STATUS},
                              {"VESK_FAKE_SYSTEM_STATUS=" + std::to_string(c.system_status)});
        EXPECT_EQ(r.out, std::string("verify_execblock: FAIL (execl) [signal 9]\n") + c.line);
        EXPECT_EQ(r.status, c.blocked ? 1 : 2)
            << r.describe();
    }
}

// The first stage takes its status from the second stage's two report
// lines, and only when the second stage's exit status says the same.  A
// library that ends the process as it is loaded, before anything was
// tried, leaves no report: with status 0 that read as both attempts
// blocked.  One that changes the status after the report is no verdict
// either.  (The fake library's execl is killed, its system() returns -1.)
TEST_F(VerifyExecblock, NoVerdictWithoutBothReportLines)
{
    const std::string cannot = "verify_execblock: cannot check: with the library preloaded, the "
                               "program ended ";
    struct end_case {
        const char *desc;
        std::string env;
        std::string out;
        std::string err;
    };
    const end_case cases[] = {
        {"ends with 0 as it is loaded", "VESK_FAKE_EXIT_AT_LOAD=0", "",
         cannot + "[0] without its two report lines\n"},
        {"ends with 2 as it is loaded", "VESK_FAKE_EXIT_AT_LOAD=2", "",
         cannot + "[2] without its two report lines\n"},
        {"ends with 0 after the report", "VESK_FAKE_EXIT_AT_END=0",
         "verify_execblock: FAIL (execl) [signal 9]\nverify_execblock: OK (system)\n",
         cannot + "[0], though its report lines count 1 attempt not blocked\n"},
    };
    for (const end_case &c : cases) {
        SCOPED_TRACE(c.desc);
        const auto r = verify({PRELOAD_FAKE_STATUS}, {"VESK_FAKE_SYSTEM_STATUS=-1", c.env});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1) << r.describe();
    }
}

// Started by name through PATH, argv[0] holds no directory.  The program
// must run itself, not whatever the current directory holds by that name.
TEST_F(VerifyExecblock, StartedByNameThroughPath)
{
    scratch_dir cwd;
    vesk::test::write_file(cwd / "verify_execblock",
                           "#!/bin/sh\necho decoy ran\nexit 99\n", 0755);
    const std::string dir = std::filesystem::path(VERIFY_EXECBLOCK).parent_path().string();
    std::vector<std::string> env = environment();
    env[0] = "PATH=" + dir + ":/usr/bin:/bin";
    const auto r = run_program("verify_execblock", {"verify_execblock", VESK_NOEXEC}, env,
                               cwd.path(), true);
    EXPECT_EQ(r.out, both_ok);
    EXPECT_EQ(r.status, 0) << r.describe() << r.err;
}

// argv[0] is the starter's choice and says nothing of where the program
// is: whatever it holds, the program runs itself again, never the file
// that argv[0] names (here a decoy that would exit 0 and print nothing
// from the report).  The name reported is still argv[0]'s last part.
TEST_F(VerifyExecblock, ArgvZeroNeverChoosesWhatRuns)
{
    scratch_dir cwd;
    const std::string decoy = cwd.write("decoy", "#!/bin/sh\necho decoy ran\nexit 0\n", 0755);
    std::filesystem::create_symlink(VERIFY_EXECBLOCK, cwd / "other-name");
    struct argv0_case {
        std::string argv0;
        std::string name; // what the report lines begin with
    };
    const argv0_case cases[] = {
        {decoy, "decoy"},
        {"/bin/true", "true"},
        {"./decoy", "decoy"},
        {"./other-name", "other-name"},
        {"/nonexistent/verify_execblock", "verify_execblock"},
    };
    for (const argv0_case &c : cases) {
        SCOPED_TRACE(c.argv0);
        const auto r =
            run_program(VERIFY_EXECBLOCK, {c.argv0, VESK_NOEXEC}, environment(), cwd.path());
        EXPECT_EQ(r.out, c.name + ": OK (execl)\n" + c.name + ": OK (system)\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0) << r.describe();
    }
}

// Without /proc (an empty file system mounted over it in a private mount
// namespace) the program cannot run its image through /proc/self/exe; it
// runs the path the kernel ran instead.  Started from a descriptor, that
// path is one under /dev/fd, which leads into /proc as well: then the
// program must say that it cannot check, and why, never give a verdict.
TEST_F(VerifyExecblock, WithoutProc)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's runtime reads its options and the memory map "
                    "from /proc; a build without it runs this test";
#endif
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount over /proc in a private mount namespace";
    const std::string why = private_mounts_unavailable();
    if (!why.empty())
        GTEST_SKIP() << why;

    vesk::test::run_options opts;
    opts.in_child = [] {
        return enter_private_mounts() && mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
    };
    opts.env = environment();
    const auto by_path =
        vesk::test::run_program(VERIFY_EXECBLOCK, {"verify_execblock", VESK_NOEXEC}, opts);
    EXPECT_EQ(by_path.out, both_ok);
    EXPECT_EQ(by_path.err, "");
    EXPECT_EQ(by_path.status, 0) << by_path.describe();

    std::vector<std::string> args = {"verify_execblock", VESK_NOEXEC};
    std::vector<std::string> env = environment();
    std::vector<char *> argv = vesk::test::c_vector(args);
    std::vector<char *> envp = vesk::test::c_vector(env);
    const auto by_descriptor = vesk::test::run_in_child(
        [&] {
            const int fd = open(VERIFY_EXECBLOCK, O_RDONLY | O_CLOEXEC);
            if (fd != -1 && dup3(fd, 9, O_CLOEXEC) != -1)
                fexecve(9, argv.data(), envp.data());
            _exit(127);
        },
        opts);
    const std::string no_entry = std::strerror(ENOENT);
    EXPECT_EQ(by_descriptor.out, "");
    EXPECT_EQ(by_descriptor.err, "verify_execblock: cannot check: cannot run itself again "
                                 "through /proc/self/exe (" +
                                     no_entry + ") or /dev/fd/9: " + no_entry + "\n");
    EXPECT_EQ(by_descriptor.status, 1) << by_descriptor.describe();
}

// A command that cannot be started ends with 127 as a blocked one does.
// Where the command is missing, the program must say it cannot check and
// fail, whether the library blocks or not, in either stage; it must never
// report a verdict.  This build of the program tries a command in a folder
// that does not exist.
TEST_F(VerifyExecblock, MissingCommandCannotPass)
{
    for (const char *arg : {VESK_NOEXEC, PRELOAD_NOTHING, "rexec"}) {
        SCOPED_TRACE(arg);
        const auto r =
            run_program(VERIFY_EXECBLOCK_NO_TRUE, {"verify_execblock", arg}, environment());
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("verify_execblock: cannot check: /") &&
                    r.err.ends_with("/no-such-dir/true is not executable: " +
                                    std::string(std::strerror(ENOENT)) + "\n"))
            << r.err;
        EXPECT_EQ(r.status, 1) << r.describe();
    }
}

// The same on the system itself, in a private mount namespace where the
// command or the shell that system() starts is hidden or broken: each way
// the attempt could fail on its own is found before anything is tried.
TEST_F(VerifyExecblock, BrokenCommandOrShellCannotPass)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount over the command in a private mount namespace";
    const std::string why = private_mounts_unavailable();
    if (!why.empty())
        GTEST_SKIP() << why;

    scratch_dir dir;
    const std::string empty_program = dir.write("empty", "", 0755);
    const std::string not_executable = dir.write("plain", "", 0644);
    const std::string failing_shell = dir.write("shell", "#!/bin/false\n", 0755);
    const std::string cmd = VESK_TRUE_COMMAND;
    const std::string cmd_dir = std::filesystem::path(cmd).parent_path().string();
    const std::string cannot = "verify_execblock: cannot check: ";
    struct mount_case {
        const char *desc;
        const char *source; // null: an empty tmpfs
        std::string target;
        std::string err;
    };
    const mount_case cases[] = {
        {"folder of the command hidden", nullptr, cmd_dir,
         cannot + cmd + " is not executable: " + std::strerror(ENOENT) + "\n"},
        {"command not executable", not_executable.c_str(), cmd,
         cannot + cmd + " is not executable: " + std::strerror(EACCES) + "\n"},
        {"command not a program", empty_program.c_str(), cmd,
         cannot + cmd + " does not run without the library (execl) [127]\n"},
        {"shell not executable", not_executable.c_str(), _PATH_BSHELL,
         cannot + "the shell of system(), " _PATH_BSHELL " is not executable: " +
             std::strerror(EACCES) + "\n"},
        {"shell that fails", failing_shell.c_str(), _PATH_BSHELL,
         cannot + cmd + " does not run without the library (system) [1]\n"},
    };
    for (const mount_case &c : cases) {
        for (const char *lib : {VESK_NOEXEC, PRELOAD_NOTHING}) {
            SCOPED_TRACE(std::string(c.desc) + ", " + lib);
            vesk::test::run_options opts;
            opts.env = environment();
            opts.in_child = [&c] {
                if (!enter_private_mounts())
                    return false;
                return c.source == nullptr
                           ? mount("none", c.target.c_str(), "tmpfs", 0, nullptr) == 0
                           : mount(c.source, c.target.c_str(), nullptr, MS_BIND, nullptr) == 0;
            };
            const auto r = vesk::test::run_program(VERIFY_EXECBLOCK, {VERIFY_EXECBLOCK, lib}, opts);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(r.status, 1) << r.describe();
        }
    }
}

} // namespace
