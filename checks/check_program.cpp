// SPDX-License-Identifier: MIT
// The start shared by the check programs: their name, and the check that
// what they wrote on standard output and standard error reached it.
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

// Then standard error, by the same rule, and silently: there is nowhere
// left to say that it failed.  Its descriptor is checked through a
// duplicate, whose close reports what closing it would (a write that a
// network file system could only refuse then), and itself stays open for
// what is written after this handler, such as a sanitizer's leak report.
void close_stderr() noexcept
{
    bool failed = std::ferror(stderr) != 0 || std::fflush(stderr) != 0;
    const int fd = dup(STDERR_FILENO);
    if (fd != -1)
        failed = close(fd) != 0 || failed;
    // A closed standard error (EBADF) that was never written to lost nothing.
    if (failed)
        _exit(EXIT_FAILURE);
}

void close_standard_streams() noexcept
{
    close_stdout();
    close_stderr();
}

} // namespace

const char *vesk::checks::start_check_program(int argc, char *const argv[],
                                              const char *fixed_name) noexcept
{
    const bool named = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0';
    vesk_progname_init_v1(named ? argv[0] : fixed_name);
    std::atexit(close_standard_streams);
    return vesk::compat::getprogname();
}
