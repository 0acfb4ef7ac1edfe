// SPDX-License-Identifier: MIT
// verify_execblock: checks that a preloaded exec-blocking library keeps a
// process from starting other programs.  Given the library's path, the
// program first makes sure that the command it tries to start (fixed at
// build time, /bin/true or the platform's own) runs without the library,
// then runs itself again with the library preloaded and the argument
// "rexec"; that second image tries to start the command through execl and
// through system() and exits with the number of attempts not blocked.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <paths.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vesk/exec.h>
#include <vesk/messages.h>

#include "check_program.hpp"
#include "vesk_paths.h"
#include "util/compat.hpp"

namespace {

// Exit code of the execl child when the exec returned, and of the shell
// when it could not run its command.
constexpr int NOT_RUN = 127;

// What the system() attempt runs: the command, its output discarded.
constexpr const char *SYSTEM_COMMAND = VESK_TRUE_COMMAND " > /dev/null 2>&1";

// How an attempt ended, as its report line shows it: "[0]" for an exit
// code, "[signal 9]" for a child killed by a signal, "[status 4991]" (the
// whole wait status) for a stopped one.
struct status_text {
    char text[sizeof "[status -2147483648]"];
};

status_text describe(int status)
{
    status_text d{};
    const int low = status & 0x7f;
    if (low == 0x7f)
        std::snprintf(d.text, sizeof d.text, "[status %d]", status);
    else if (low != 0)
        std::snprintf(d.text, sizeof d.text, "[signal %d]", low);
    else
        std::snprintf(d.text, sizeof d.text, "[%d]", (status >> 8) & 0xff);
    return d;
}

// Writes the verdict for one attempt.  Returns 1 when status shows the
// command did not run (-1, or exit code 127), 0 otherwise.
int verify_execblock_report(int status, const char *name)
{
    if (status == -1 || ((status & 0x7f) == 0 && ((status >> 8) & 0xff) == NOT_RUN)) {
        std::printf("%s: OK (%s)\n", vesk::compat::getprogname(), name);
        return 1;
    }
    std::printf("%s: FAIL (%s) %s\n", vesk::compat::getprogname(), name, describe(status).text);
    return 0;
}

// Ends the program with a fatal message, what followed by path, unless
// path names a regular file that may be executed.
void require_executable(const char *what, const char *path)
{
    struct stat st {};
    if (stat(path, &st) == 0) {
        if (!S_ISREG(st.st_mode))
            errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        else if (access(path, X_OK) == 0)
            return;
    }
    vesk_fatal_v1("cannot check: %s%s is not executable", what, path);
}

// A command that cannot be started ends with 127 just as a blocked one
// does, so a missing command, or a missing shell for system(), would pass
// as blocked.  Both must be there before anything is tried.
void require_command_and_shell()
{
    require_executable("", VESK_TRUE_COMMAND);
    require_executable("the shell of system(), ", _PATH_BSHELL);
}

int try_execl()
{
    const pid_t pid = fork();
    if (pid == -1)
        vesk_fatal_v1("fork");
    if (pid == 0) {
        execl(VESK_TRUE_COMMAND, "true", static_cast<char *>(nullptr));
        _exit(NOT_RUN);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) == -1) {
        if (errno != EINTR)
            vesk_fatal_v1("waitpid");
    }
    return status;
}

int try_system()
{
    // Going through the command processor is the point of this check.
    return std::system(SYSTEM_COMMAND); // NOLINT(cert-env33-c)
}

// Before the library is preloaded: the command must really run, and exit
// 0, both ways it is tried, or an attempt that fails on its own (a command
// that is not a program, a broken shell) would pass as blocked.
void require_control_run()
{
    require_command_and_shell();
    const int by_execl = try_execl();
    if (by_execl != 0) {
        vesk_fatalx_v1("cannot check: %s does not run without the library (execl) %s",
                       VESK_TRUE_COMMAND, describe(by_execl).text);
    }
    const int by_system = try_system();
    if (by_system == -1)
        vesk_fatal_v1("cannot check: system");
    if (by_system != 0) {
        vesk_fatalx_v1("cannot check: %s does not run without the library (system) %s",
                       VESK_TRUE_COMMAND, describe(by_system).text);
    }
}

// The second stage: returns the number of attempts that were not blocked.
// Started by hand as "rexec", it has had no control run: the command and
// the shell are at least checked to be there.
int run_checks()
{
    require_command_and_shell();
    int blocked = verify_execblock_report(try_execl(), "execl");
    blocked += verify_execblock_report(try_system(), "system");
    return 2 - blocked;
}

// The first stage: runs this program again with the library preloaded.
[[noreturn]] void rexec(char *argv[])
{
    require_control_run();
    char *const dso = argv[1];
    argv[1] = const_cast<char *>("rexec");
    // Kept in environ so the new vector stays reachable until the exec.
    environ = disable_execute(environ, dso);
    // argv[0] is whatever the starter chose to pass (a bare name, a
    // relative path, another program's path): it does not say where this
    // program is.  The kernel's link to the running image does.
    execve("/proc/self/exe", argv, environ);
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
