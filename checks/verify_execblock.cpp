// SPDX-License-Identifier: MIT
// verify_execblock: checks that a preloaded exec-blocking library keeps a
// process from starting other programs.  Given the library's path, the
// program runs itself again with the library preloaded and the argument
// "rexec"; that second image tries to start /bin/true through execl and
// through system() and exits with the number of attempts not blocked.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include <vesk/exec.h>
#include <vesk/messages.h>

#include "check_program.hpp"
#include "util/compat.hpp"

namespace {

// Exit code of the execl child when the exec returned, and of the shell
// when it could not run its command.
constexpr int NOT_RUN = 127;

// Writes the verdict for one attempt.  Returns 1 when status shows the
// command did not run (-1, or exit code 127), 0 otherwise.
int verify_execblock_report(int status, const char *name)
{
    if (status == -1) {
        std::printf("%s: OK (%s)\n", vesk::compat::getprogname(), name);
        return 1;
    }
    const int low = status & 0x7f;
    if (low == 0x7f) {
        std::printf("%s: FAIL (%s) [status %d]\n", vesk::compat::getprogname(), name, status);
        return 0;
    }
    if (low != 0) {
        std::printf("%s: FAIL (%s) [signal %d]\n", vesk::compat::getprogname(), name, low);
        return 0;
    }
    const int code = (status >> 8) & 0xff;
    if (code == NOT_RUN) {
        std::printf("%s: OK (%s)\n", vesk::compat::getprogname(), name);
        return 1;
    }
    std::printf("%s: FAIL (%s) [%d]\n", vesk::compat::getprogname(), name, code);
    return 0;
}

int try_execl()
{
    const pid_t pid = fork();
    if (pid == -1)
        vesk_fatal_v1("fork");
    if (pid == 0) {
        execl("/bin/true", "true", static_cast<char *>(nullptr));
        _exit(NOT_RUN);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) == -1) {
        if (errno != EINTR)
            vesk_fatal_v1("waitpid");
    }
    return status;
}

// The second stage: returns the number of attempts that were not blocked.
int run_checks()
{
    int blocked = verify_execblock_report(try_execl(), "execl");
    // Going through the command processor is the point of this check.
    const int status = std::system("/bin/true > /dev/null 2>&1"); // NOLINT(cert-env33-c)
    blocked += verify_execblock_report(status, "system");
    return 2 - blocked;
}

// The first stage: runs this program again with the library preloaded.
[[noreturn]] void rexec(char *argv[])
{
    char *const dso = argv[1];
    argv[1] = const_cast<char *>("rexec");
    // Kept in environ so the new vector stays reachable until the exec.
    environ = disable_execute(environ, dso);
    // Started by name through PATH, argv[0] holds no directory: as a path
    // it would name a file in the current directory, if any.  The kernel's
    // link to the running image is the program itself.
    const char *self = std::strchr(argv[0], '/') != nullptr ? argv[0] : "/proc/self/exe";
    execve(self, argv, environ);
    vesk_fatalx_v1("execve");
}

} // namespace

int main(int argc, char *argv[])
{
    vesk::checks::start_check_program(argc, argv, "verify_execblock");
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s regress | /path/to/vesk_noexec.so\n", vesk::compat::getprogname());
        return 1;
    }
    if (std::strcmp(argv[1], "rexec") != 0)
        rexec(argv);
    return run_checks();
}
