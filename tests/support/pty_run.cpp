// SPDX-License-Identifier: MIT
// pty_run: runs a program with a fresh pseudo-terminal as its controlling
// terminal and standard input, for checks that need a terminal where the
// checks themselves run without one (CI, a build server).
//
//   pty_run <program> [<argument>...]
//
// It first prints "pty_run: terminal <path>" on standard output, naming the
// terminal it made, so that a check can compare what the program reports
// with the real name.  The program runs in a new session whose controlling
// terminal is that pseudo-terminal, with standard input on it; its standard
// output and error are pty_run's own.  pty_run exits with the program's
// status, or 128 plus the signal that ended it.  Where no pseudo-terminal can
// be had it says "SKIP: <reason>" on standard error and exits with 77.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int SKIP_STATUS = 77;
// The program could not be started as asked: not a verdict of the program.
constexpr int SETUP_FAILED = 125;

[[noreturn]] void skip(const char *what)
{
    std::fprintf(stderr, "SKIP: no pseudo-terminal can be had here (%s: %s)\n", what,
                 std::strerror(errno));
    std::exit(SKIP_STATUS);
}

// In the child: a new session, the terminal as its controlling terminal and
// standard input, then the program.  Only async-signal-safe calls.
[[noreturn]] void run_child(int master, const char *terminal, char *argv[])
{
    const char *failed = nullptr;
    if (setsid() == -1) {
        failed = "setsid";
    } else {
        // Opened by a session leader without a terminal, it becomes the
        // controlling one; TIOCSCTTY says so explicitly.
        const int fd = open(terminal, O_RDWR);
        if (fd == -1)
            failed = "open";
        else if (ioctl(fd, TIOCSCTTY, 0) == -1)
            failed = "TIOCSCTTY";
        else if (dup2(fd, STDIN_FILENO) == -1)
            failed = "dup2";
        if (fd > STDIN_FILENO)
            close(fd);
    }
    if (failed == nullptr) {
        close(master);
        execvp(argv[0], argv);
        failed = argv[0];
    }
    const char *why = std::strerror(errno);
    const char *parts[] = {"pty_run: ", failed, ": ", why, "\n"};
    for (const char *part : parts) {
        if (write(STDERR_FILENO, part, std::strlen(part)) == -1)
            break;
    }
    _exit(SETUP_FAILED);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: pty_run program [argument ...]\n");
        return 2;
    }
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master == -1)
        skip("posix_openpt");
    if (grantpt(master) == -1)
        skip("grantpt");
    if (unlockpt(master) == -1)
        skip("unlockpt");
    const char *name = ptsname(master);
    if (name == nullptr)
        skip("ptsname");
    static char terminal[4096];
    std::snprintf(terminal, sizeof terminal, "%s", name);

    std::printf("pty_run: terminal %s\n", terminal);
    std::fflush(stdout);

    const pid_t pid = fork();
    if (pid == -1) {
        std::perror("pty_run: fork");
        return SETUP_FAILED;
    }
    if (pid == 0)
        run_child(master, terminal, argv + 1);

    // The master stays open until the program ends: its last close would
    // hang the terminal up under the program.
    int status = 0;
    while (waitpid(pid, &status, 0) == -1) {
        if (errno != EINTR) {
            std::perror("pty_run: waitpid");
            return SETUP_FAILED;
        }
    }
    close(master);
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "pty_run: %s ended by signal %d\n", argv[1], WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}
