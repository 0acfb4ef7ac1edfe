// SPDX-License-Identifier: MIT
// The start shared by the check programs: their name, and the check that
// what they wrote on standard output reached it.
#include "check_program.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <vesk/messages.h>

#include "util/compat.hpp"

namespace {

// Flushes and closes standard output at exit.  A write that failed earlier
// (its error flag is set) counts even when the final flush succeeds; its
// reason is known only when the final flush or close fails too.  A
// standard output that was closed from the start and was never written to
// is no error: the close then fails with EBADF, but nothing was lost.
void close_stdout() noexcept
{
    const bool failed_before = std::ferror(stdout) != 0;
    int reason = 0;
    if (std::fflush(stdout) != 0)
        reason = errno;
    if (std::fclose(stdout) != 0 && reason == 0 && errno != EBADF)
        reason = errno;
    if (reason == 0 && !failed_before)
        return;
    if (reason != 0) {
        errno = reason;
        vesk_warn_v1("write error");
    } else {
        vesk_warnx_v1("write error");
    }
    // Already exiting: only _exit may end the process from here.
    _exit(EXIT_FAILURE);
}

} // namespace

const char *vesk::checks::start_check_program(int argc, char *const argv[],
                                              const char *fixed_name) noexcept
{
    const bool named = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0';
    vesk_progname_init_v1(named ? argv[0] : fixed_name);
    std::atexit(close_stdout);
    return vesk::compat::getprogname();
}
