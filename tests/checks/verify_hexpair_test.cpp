// SPDX-License-Identifier: MIT
// verify_hexpair run as a program: its summary, its failure lines, its exit
// status and the name it reports under.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using vesk::test::program_result;
using vesk::test::run_program;

TEST(verify_hexpair, correct_decoder_passes_every_case)
{
    const program_result r = run_program(VERIFY_HEXPAIR, {VERIFY_HEXPAIR});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "verify_hexpair: 515 tests run, 0 errors, 100% success rate\n");
    EXPECT_EQ(r.err, "");
}

TEST(verify_hexpair, name_comes_from_argv0)
{
    VESK_SKIP_UNDER_EMULATION("the emulator sets the program's argv[0] itself");
    struct name_case {
        std::vector<std::string> args;
        const char *name;
    };
    const name_case cases[] = {
        {{"/some/where/hexcheck"}, "hexcheck"},
        {{"hexcheck", "ignored", "-x"}, "hexcheck"},
        {{"lt-hexcheck"}, "hexcheck"},
        {{""}, "verify_hexpair"},
        {{}, "verify_hexpair"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const program_result r = run_program(VERIFY_HEXPAIR, c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(c.name) + ": 515 tests run, 0 errors, 100% success rate\n");
    }
}

TEST(verify_hexpair, one_failure_is_reported_and_counted)
{
    const program_result r = run_program(VERIFY_HEXPAIR_WRONG_ONCE, {"hexcheck"});
    EXPECT_EQ(r.status, 1);
    // The failure line's leading word is fixed; the summary carries the
    // program's name.
    EXPECT_EQ(r.err, "verify_hexpair: expected 255, got 254\n");
    if (!vesk::test::under_emulation()) {
        EXPECT_EQ(r.out, "hexcheck: 515 tests run, 1 errors, 99% success rate\n");
    }
}

// 512 failures would exit with status 0 if the count were passed on
// unchanged, reporting a broken decoder as a success.
TEST(verify_hexpair, more_failures_than_a_status_holds_exit_255)
{
    const program_result r = run_program(VERIFY_HEXPAIR_REJECT_ALL, {"verify_hexpair"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find(": 515 tests run, 512 errors, 0% success rate\n"), std::string::npos)
        << r.out;
    size_t lines = 0;
    for (char c : r.err)
        lines += c == '\n';
    EXPECT_EQ(lines, 512u);
    const std::string first_two = "verify_hexpair: expected 0, got -1\n"
                                  "verify_hexpair: expected 1, got -1\n";
    EXPECT_EQ(r.err.substr(0, first_two.size()), first_two);
}

} // namespace
