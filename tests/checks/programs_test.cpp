// SPDX-License-Identifier: MIT
// The five check programs as a family: each reports under its own short
// name however it was started, and none passes when what it wrote on
// standard output or standard error was lost.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using vesk::test::program_result;
using vesk::test::run_options;
using vesk::test::run_program;

// How to run each program so that it writes its usual output.
struct program {
    const char *name;
    const char *path;
    std::vector<std::string> args; // after argv[0]
    // Whether it writes on standard output at all (verify_ifaddrs writes
    // its one line on standard error).
    bool prints;
    // Whether it starts another target program, which user-mode emulation
    // cannot do.
    bool starts_itself = false;
};

// The environment every run gets.  A sanitizer runtime insists on coming
// first among the loaded libraries; verify_execblock preloads its library
// ahead of it by design.
std::vector<std::string> environment()
{
    return {"PATH=/usr/bin:/bin", "ASAN_OPTIONS=verify_asan_link_order=0"};
}

class ProgramsTest : public testing::Test {
protected:
    void SetUp() override
    {
        input_ = dir_.write("t.in", "{\"a\": 1 }\n");
        dir_.write("t.out.ok", "{\n    \"a\": 1\n}\n");
    }
    std::vector<program> programs() const
    {
        return {
            {"verify_logjson", VERIFY_LOGJSON, {input_}, true},
            {"verify_logjson", VERIFY_LOGJSON, {"-c", input_}, true},
            {"verify_execblock", VERIFY_EXECBLOCK, {VESK_NOEXEC}, true, true},
            {"verify_ttypath", VERIFY_TTYPATH, {}, true},
            {"verify_ifaddrs", VERIFY_IFADDRS, {}, false},
            {"verify_hexpair", VERIFY_HEXPAIR, {}, true},
        };
    }
    static program_result run(const program &p, std::vector<std::string> args,
                              run_options::output out = run_options::output::capture)
    {
        run_options opts;
        opts.env = environment();
        opts.out = out;
        opts.input = ""; // no terminal on standard input, whatever the test has
        return run_program(p.path, args, opts);
    }

    vesk::test::scratch_dir dir_;
    std::string input_;
};

std::vector<std::string> with_argv0(const std::string &argv0, const std::vector<std::string> &args)
{
    std::vector<std::string> v{argv0};
    v.insert(v.end(), args.begin(), args.end());
    return v;
}

// A full disk or a closed standard output loses the program's report: it
// must say so and fail, as any other failure, instead of exiting as
// though all were well.  A program that writes nothing there has lost
// nothing and ends as it would anyway.
TEST_F(ProgramsTest, lost_standard_output_is_a_failure)
{
    struct sink {
        const char *desc;
        run_options::output out;
        std::string reason;
    };
    const sink sinks[] = {
        {"/dev/full", run_options::output::full, std::strerror(ENOSPC)},
        {"closed", run_options::output::closed, std::strerror(EBADF)},
    };
    for (const program &p : programs()) {
        if (p.starts_itself && vesk::test::under_emulation())
            continue;
        const program_result normal = run(p, with_argv0(p.name, p.args));
        // Each passes on this machine, but for verify_ttypath's verdict,
        // which is the C library's as much as ours.
        if (p.path != std::string(VERIFY_TTYPATH)) {
            ASSERT_EQ(normal.status, 0) << p.name << ": " << normal.describe() << normal.err;
        }
        for (const sink &s : sinks) {
            SCOPED_TRACE(std::string(p.name) + " " + (p.args.empty() ? "" : p.args[0]) +
                         ", standard output " + s.desc);
            const program_result r = run(p, with_argv0(p.name, p.args), s.out);
            if (!p.prints) {
                EXPECT_EQ(r.status, normal.status) << r.describe();
                EXPECT_EQ(r.err, normal.err);
                continue;
            }
            EXPECT_EQ(r.status, 1) << r.describe();
            EXPECT_EQ(r.err, normal.err + p.name + ": write error: " + s.reason + "\n");
        }
    }
}

// The same for standard error, checked after standard output: a program
// whose line there was lost (verify_ifaddrs writes its only result there)
// fails, with nothing more to say and nowhere to say it; one that wrote
// nothing there has lost nothing.  Standard output is as it would be.
TEST_F(ProgramsTest, lost_standard_error_is_a_failure)
{
    struct sink {
        const char *desc;
        run_options::output err;
    };
    const sink sinks[] = {
        {"/dev/full", run_options::output::full},
        {"closed", run_options::output::closed},
    };
    for (const program &p : programs()) {
        if (p.starts_itself && vesk::test::under_emulation())
            continue;
        const program_result normal = run(p, with_argv0(p.name, p.args));
        const bool writes_err = !normal.err.empty();
        // verify_ifaddrs always reports there; the others only on failure.
        ASSERT_EQ(writes_err, !p.prints) << p.name << ": " << normal.err;
        for (const sink &s : sinks) {
            SCOPED_TRACE(std::string(p.name) + " " + (p.args.empty() ? "" : p.args[0]) +
                         ", standard error " + s.desc);
            run_options opts;
            opts.env = environment();
            opts.input = "";
            opts.err = s.err;
            const program_result r = run_program(p.path, with_argv0(p.name, p.args), opts);
            EXPECT_EQ(r.out, normal.out);
            EXPECT_EQ(r.status, writes_err ? 1 : normal.status) << r.describe();
        }
    }
}

// Started with no arguments at all (Linux then passes an empty argv[0]) or
// with an empty argv[0], each program reports under its own name; getopt's
// own complaint and the usage line that follows it name the program the
// same way, by its short name.
TEST_F(ProgramsTest, named_however_started)
{
    VESK_SKIP_UNDER_EMULATION("the emulator sets the program's argv[0] itself");
    const std::string logjson_usage = "usage: verify_logjson [-c] input_file ...\n";
    const std::string execblock_usage =
        "usage: verify_execblock regress | /path/to/vesk_noexec.so\n";
    struct name_case {
        const char *path;
        std::vector<std::string> args; // the whole vector, argv[0] included
        int status;
        std::string out_start; // what standard output starts with
        std::string err_start; // what standard error starts with
    };
    const std::vector<name_case> cases = {
        {VERIFY_LOGJSON, {}, 1, "", logjson_usage},
        {VERIFY_LOGJSON, {""}, 1, "", logjson_usage},
        {VERIFY_LOGJSON, {"", input_}, 0, "iolog_json: 1 test run", ""},
        {VERIFY_EXECBLOCK, {}, 1, "", execblock_usage},
        {VERIFY_EXECBLOCK, {""}, 1, "", execblock_usage},
        {VERIFY_TTYPATH, {}, 0, "verify_ttypath: ", ""},
        {VERIFY_TTYPATH, {""}, 0, "verify_ttypath: ", ""},
        {VERIFY_IFADDRS, {}, 0, "", "verify_ifaddrs: OK: ("},
        {VERIFY_IFADDRS, {""}, 0, "", "verify_ifaddrs: OK: ("},
        {VERIFY_HEXPAIR, {}, 0, "verify_hexpair: 515 tests run", ""},
        {VERIFY_HEXPAIR, {""}, 0, "verify_hexpair: 515 tests run", ""},
    };
    for (const name_case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.args.empty() ? " with no arguments" : " with \"" + c.args[0] + "\""));
        run_options opts;
        opts.env = environment();
        opts.input = "";
        const program_result r = run_program(c.path, c.args, opts);
        EXPECT_EQ(r.status, c.status) << r.describe() << r.err;
        EXPECT_EQ(r.out.substr(0, c.out_start.size()), c.out_start) << r.out;
        EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start) << r.err;
        if (c.out_start.empty()) {
            EXPECT_EQ(r.out, "");
        }
    }

    // An unknown option: getopt's line, then the usage line, both under the
    // short name, whatever path the program was started by.
    for (const std::string argv0 : {"", "verify_logjson", "/some/where/verify_logjson",
                                    "lt-verify_logjson"}) {
        SCOPED_TRACE("started as \"" + argv0 + "\"");
        run_options opts;
        opts.env = environment();
        const program_result r = run_program(VERIFY_LOGJSON, {argv0, "-x", input_}, opts);
        EXPECT_EQ(r.status, 1) << r.describe();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "verify_logjson: invalid option -- 'x'\n" + logjson_usage);
    }
}

} // namespace
