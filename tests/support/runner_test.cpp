// SPDX-License-Identifier: MIT
// The runner the program tests start children with: it must take all a
// child writes on both outputs and feed it all its input, however the
// child interleaves them, without either side waiting on the other.
#include <csignal>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using vesk::test::program_result;
using vesk::test::run_in_child;
using vesk::test::run_options;

// Far more than a pipe holds (64 KiB on Linux).
const std::string big(std::size_t(1) << 20, 'x');

// A child blocked on a full pipe is ended by this alarm, so a runner that
// waits on the wrong pipe fails the test instead of hanging it.
constexpr unsigned int CHILD_SECONDS = 30;

bool write_all(int fd, const std::string &text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

TEST(runner, takes_both_outputs_whichever_fills_first)
{
    const program_result r = run_in_child([] {
        alarm(CHILD_SECONDS);
        _exit(write_all(STDERR_FILENO, big + "err") && write_all(STDOUT_FILENO, "out") ? 0 : 1);
    });
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.out, "out");
    EXPECT_EQ(r.err, big + "err");
}

TEST(runner, feeds_input_while_taking_output)
{
    run_options opts;
    opts.input = big;
    const program_result r = run_in_child(
        [] {
            alarm(CHILD_SECONDS);
            // Echoes its input as it comes: its output fills up long before
            // its input is all there.
            char buf[4096];
            ssize_t n;
            while ((n = read(STDIN_FILENO, buf, sizeof buf)) > 0) {
                if (!write_all(STDOUT_FILENO, std::string(buf, std::size_t(n))))
                    _exit(1);
            }
            _exit(n == 0 ? 0 : 1);
        },
        opts);
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.out.size(), big.size());
    EXPECT_EQ(r.out, big);
}

TEST(runner, a_child_that_leaves_its_input_unread_ends_normally)
{
    run_options opts;
    opts.input = big;
    const program_result r = run_in_child([] { _exit(3); }, opts);
    EXPECT_EQ(r.status, 3) << r.describe();
    EXPECT_EQ(r.signal, 0);
}

TEST(runner, a_killed_child_has_no_exit_status)
{
    const program_result r = run_in_child([] { raise(SIGKILL); });
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_EQ(r.describe(), "signal 9");
}

TEST(runner, the_watch_stops_a_child_that_would_not_end)
{
    run_options opts;
    int looks = 0;
    // The watch sees the child alive a few times before it gives up on it.
    opts.watch = [&looks](pid_t) { return ++looks < 5; };
    const program_result r = run_in_child(
        [] {
            alarm(CHILD_SECONDS);
            for (;;)
                pause();
        },
        opts);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.signal, SIGKILL) << r.describe();
    EXPECT_EQ(looks, 5);

    // A child that ends by itself is not stopped, however often it is watched.
    opts.watch = [](pid_t) { return true; };
    const program_result quick = run_in_child([] { _exit(0); }, opts);
    EXPECT_FALSE(quick.stopped);
    EXPECT_EQ(quick.status, 0) << quick.describe();
}

} // namespace
