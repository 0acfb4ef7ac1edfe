// SPDX-License-Identifier: MIT
// Runs the policy module's hex pair decoder over every two-digit text in
// both letter cases and over three invalid texts, and reports the failures.
#include <algorithm>
#include <array>
#include <cstdio>

#include <vesk/messages.h>
#include <vesk/policy.h>

#include "check_program.hpp"
#include "util/compat.hpp"

namespace {

struct hexchar_test {
    char hex[3];
    int expected;
};

constexpr int NTESTS = 256 + 256 + 3;

// A process exit status keeps only its low 8 bits: 256 failures would read
// as success.  Counts at or above the cap all exit with it.
constexpr int MAX_EXIT_STATUS = 255;

constexpr std::array<hexchar_test, NTESTS> make_tests()
{
    std::array<hexchar_test, NTESTS> tests{};
    constexpr char lower[] = "0123456789abcdef";
    constexpr char upper[] = "0123456789ABCDEF";
    for (size_t i = 0; i < 256; i++) {
        tests[i] = {{lower[i / 16], lower[i % 16], '\0'}, int(i)};
        tests[256 + i] = {{upper[i / 16], upper[i % 16], '\0'}, int(i)};
    }
    tests[512] = {{'\0', '\0', '\0'}, -1};
    tests[513] = {{'A', 'G', '\0'}, -1};
    tests[514] = {{'-', '1', '\0'}, -1};
    return tests;
}

constexpr std::array<hexchar_test, NTESTS> tests = make_tests();

static_assert(tests[10].hex[1] == 'a' && tests[10].expected == 10);
static_assert(tests[266].hex[1] == 'A' && tests[266].expected == 10);
static_assert(tests[511].hex[0] == 'F' && tests[511].expected == 255);

} // namespace

int main(int argc, char *argv[])
{
    vesk::checks::start_check_program(argc, argv, "verify_hexpair");

    int errors = 0;
    for (const hexchar_test &t : tests) {
        const int result = hexchar(t.hex);
        if (result != t.expected) {
            std::fprintf(stderr, "verify_hexpair: expected %d, got %d\n", t.expected, result);
            errors++;
        }
    }
    std::printf("%s: %d tests run, %d errors, %d%% success rate\n", vesk::compat::getprogname(), NTESTS, errors,
                (NTESTS - errors) * 100 / NTESTS);
    return std::min(errors, MAX_EXIT_STATUS);
}
