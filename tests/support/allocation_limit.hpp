// SPDX-License-Identifier: MIT
// A test case run again in a fresh image of its test program whose
// allocator refuses every block over ALLOCATION_LIMIT, so that a large
// input makes one chosen allocation fail while the rest of the program
// works.  The limit is an AddressSanitizer setting that must be in place
// when the program starts, hence the fresh image; without that sanitizer
// the case skips.
//
//   TEST(conf_oom, long_line)
//   {
//       VESK_UNDER_ALLOCATION_LIMIT();
//       ... runs only in the image under the limit ...
//   }
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "run.hpp"

extern char **environ;

namespace vesk::test {

constexpr size_t ALLOCATION_LIMIT = size_t(2) << 20; // max_allocation_size_mb=2

// Marks the image that runs under the limit.
constexpr const char *ALLOCATION_LIMIT_ENV = "VESK_TEST_UNDER_ALLOCATION_LIMIT";

inline bool under_allocation_limit()
{
    return std::getenv(ALLOCATION_LIMIT_ENV) != nullptr;
}

// Runs the current test case again under the limit and expects it to pass
// there: its status 0 (which also says that nothing leaked) and its own
// OK line, so that a filter that matched nothing does not pass.
inline void rerun_under_allocation_limit()
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "failing one allocation needs the address sanitizer's size limit";
#else
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0) << "cannot find this test program";
    self[n] = '\0';

    run_options opts;
    opts.env.emplace();
    for (char **e = environ; *e != nullptr; e++) {
        const std::string entry = *e;
        if (entry.rfind("ASAN_OPTIONS=", 0) != 0)
            opts.env->push_back(entry);
    }
    const char *asan = std::getenv("ASAN_OPTIONS");
    opts.env->push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                        ":allocator_may_return_null=1:max_allocation_size_mb=2");
    opts.env->push_back(std::string(ALLOCATION_LIMIT_ENV) + "=1");
    const program_result r = run_program(self, {self, "--gtest_filter=" + name}, opts);
    EXPECT_EQ(r.status, 0) << name << " under the allocation limit: " << r.describe() << "\n"
                           << r.out << r.err;
    EXPECT_NE(r.out.find("[       OK ] " + name), std::string::npos)
        << name << " did not run under the allocation limit:\n"
        << r.out << r.err;
#endif
}

} // namespace vesk::test

// In the test program as started, runs the current case again under the
// allocation limit and returns; in the image under the limit, goes on with
// the case.
#define VESK_UNDER_ALLOCATION_LIMIT()                                                            \
    do {                                                                                          \
        if (!::vesk::test::under_allocation_limit()) {                                            \
            ::vesk::test::rerun_under_allocation_limit();                                         \
            return;                                                                               \
        }                                                                                         \
    } while (0)
