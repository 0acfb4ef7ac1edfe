// SPDX-License-Identifier: MIT
// verify_execblock end to end: with our blocking library, with a library
// that blocks nothing, its report lines for every kind of status, its
// command line, and how it finds itself to run again.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.hpp"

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

// With a "/" argv[0] is the path to run, as written: a relative one works
// from the directory it was started in, and one that names nothing ends
// the first stage with the fatal message.
TEST_F(VerifyExecblock, ArgvZeroWithDirectoryIsUsedAsWritten)
{
    scratch_dir cwd;
    std::filesystem::create_symlink(VERIFY_EXECBLOCK, cwd / "other-name");
    auto r = run_program(VERIFY_EXECBLOCK, {"./other-name", VESK_NOEXEC}, environment(),
                         cwd.path());
    EXPECT_EQ(r.out, "other-name: OK (execl)\nother-name: OK (system)\n");
    EXPECT_EQ(r.status, 0) << r.describe() << r.err;

    r = run_program(VERIFY_EXECBLOCK, {"/nonexistent/verify_execblock", VESK_NOEXEC},
                    environment());
    EXPECT_EQ(r.err, "verify_execblock: execve\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1) << r.describe();
}

} // namespace
