// SPDX-License-Identifier: MIT
// verify_execblock: checks that a preloaded exec-blocking library keeps a
// process from starting other programs.  Given the library's path, the
// program first makes sure that the command it tries to start (fixed at
// build time, /bin/true or the platform's own) runs without the library,
// then runs itself again with the library preloaded and the argument
// "rexec"; that second image tries to start the command through execl and
// through system() and exits with the number of attempts not blocked.  The
// first stage waits for the second and takes its status only when the two
// report lines it read say the same: a library that ends the process some
// other way never passes.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <paths.h>
#include <string>
#include <string_view>
#include <sys/auxv.h>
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

// The wait status of the child pid, once it has ended.
int wait_for(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) == -1) {
        if (errno != EINTR)
            vesk_fatal_v1("waitpid");
    }
    return status;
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
    return wait_for(pid);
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

// Where the child that was to become the second stage could not run this
// program again: the errno of each way tried, 0 for a way not tried.
struct exec_failure {
    int proc_errno;   // through /proc/self/exe
    int execfn_errno; // through the path the kernel ran, when that is missing
};

// The path that the kernel ran this program from, as its starter named it
// to execve (relative to the directory it started in, which is still the
// current one), or null.  Unlike argv[0] it cannot be chosen apart from
// what runs.
const char *kernel_exec_path()
{
    return reinterpret_cast<const char *>(getauxval(AT_EXECFN));
}

// In the child of the first stage: runs this program's image again with
// argv and envp.  argv[0] is whatever the starter chose to pass (a bare
// name, a relative path, another program's path): it does not say where this
// program is.  The kernel's link to the running image does; without /proc
// the path the kernel ran is the next best.  On failure the errnos go to
// report_fd and the child ends.  Only calls safe after fork are made.
[[noreturn]] void exec_self(char *argv[], char *envp[], int report_fd)
{
    execve("/proc/self/exe", argv, envp);
    exec_failure failure{errno, 0};
    const char *path = kernel_exec_path();
    if ((failure.proc_errno == ENOENT || failure.proc_errno == ENOTDIR) && path != nullptr) {
        execve(path, argv, envp);
        failure.execfn_errno = errno;
    }
    // A pipe holds far more than this at once: the write is whole or fails,
    // and then the parent sees an end without a report and says so.
    [[maybe_unused]] const ssize_t n = write(report_fd, &failure, sizeof failure);
    _exit(NOT_RUN);
}

// Ends the first stage with the reason the second could not be started.
[[noreturn]] void exec_failed(const exec_failure &failure)
{
    if (failure.execfn_errno != 0) {
        errno = failure.execfn_errno;
        vesk_fatal_v1("cannot check: cannot run itself again through /proc/self/exe (%s) or %s",
                      std::strerror(failure.proc_errno), kernel_exec_path());
    }
    if (failure.proc_errno == ENOENT || failure.proc_errno == ENOTDIR) {
        vesk_fatalx_v1("cannot check: cannot run itself again through /proc/self/exe (%s), "
                       "and the kernel named no other path",
                       std::strerror(failure.proc_errno));
    }
    errno = failure.proc_errno;
    vesk_fatal_v1("cannot check: cannot run itself again through /proc/self/exe");
}

// A pipe whose ends are closed with it; -1 where an end is closed.
struct pipe_ends {
    int read = -1;
    int write = -1;

    pipe_ends()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == -1)
            vesk_fatal_v1("pipe");
        read = fds[0];
        write = fds[1];
    }
    pipe_ends(const pipe_ends &) = delete;
    pipe_ends &operator=(const pipe_ends &) = delete;
    ~pipe_ends()
    {
        close_read();
        close_write();
    }
    void close_read()
    {
        if (read != -1)
            close(read);
        read = -1;
    }
    void close_write()
    {
        if (write != -1)
            close(write);
        write = -1;
    }
};

// Reads fd to its end into buf (up to len bytes, EINTR repeated); returns
// the count read, or -1 on a read error.
ssize_t read_all(int fd, void *buf, size_t len)
{
    size_t got = 0;
    while (got < len) {
        const ssize_t n = read(fd, static_cast<char *>(buf) + got, len - got);
        if (n == 0)
            break;
        if (n == -1) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        got += size_t(n);
    }
    return ssize_t(got);
}

// The most of the second stage's output that is kept to be judged: its
// two lines are far shorter, so anything longer is no report of its.
constexpr size_t REPORT_MAX = 4096;

// Copies what the second stage writes on fd to standard output, and returns
// its start (up to REPORT_MAX bytes; more makes the text one byte longer
// than that).
std::string relay_report(int fd)
{
    std::string kept;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0)
            break;
        if (n == -1) {
            if (errno == EINTR)
                continue;
            vesk_fatal_v1("read");
        }
        std::fwrite(buf, 1, size_t(n), stdout);
        if (kept.size() <= REPORT_MAX)
            kept.append(buf, std::min(size_t(n), REPORT_MAX + 1 - kept.size()));
    }
    // Flushed at exit, where a failure is reported with its reason.
    return kept;
}

// Takes prefix off the start of s; false, leaving s as it was, when s does
// not start with it.
bool take_prefix(std::string_view &s, std::string_view prefix)
{
    if (!s.starts_with(prefix))
        return false;
    s.remove_prefix(prefix.size());
    return true;
}

// Whether text is the whole report of a second stage that ran under this
// program's name: a line for execl, then one for system, each saying OK or
// FAIL.  not_blocked gets the count of FAIL lines.
bool is_whole_report(std::string_view text, int &not_blocked)
{
    not_blocked = 0;
    for (const std::string_view check : {"execl", "system"}) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return false;
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (!take_prefix(line, vesk::compat::getprogname()) || !take_prefix(line, ": "))
            return false;
        std::string_view rest = line;
        if (take_prefix(rest, "OK (") && take_prefix(rest, check) && rest == ")")
            continue;
        rest = line;
        if (!take_prefix(rest, "FAIL (") || !take_prefix(rest, check) ||
            !take_prefix(rest, ") [") || !rest.ends_with("]"))
            return false;
        not_blocked++;
    }
    return text.empty();
}

// The first stage: runs this program again with the library preloaded and
// returns its verdict, the number of attempts not blocked.  That is taken
// only from the second stage's two report lines, and only when its exit
// status says the same: a library that ends the process as it is loaded,
// before anything was tried, would otherwise pass with status 0.
int run_second_stage(char *argv[])
{
    require_control_run();
    char *const dso = argv[1];
    argv[1] = const_cast<char *>("rexec");
    // Kept reachable for the rest of the run, as leak checkers want it.
    static char **preload_env = disable_execute(environ, dso);

    pipe_ends output;
    pipe_ends report;
    const pid_t pid = fork();
    if (pid == -1)
        vesk_fatal_v1("fork");
    if (pid == 0) {
        if (dup2(output.write, STDOUT_FILENO) == -1)
            _exit(NOT_RUN);
        exec_self(argv, preload_env, report.write);
    }
    output.close_write();
    report.close_write();

    exec_failure failure{};
    const ssize_t n = read_all(report.read, &failure, sizeof failure);
    if (n == ssize_t(sizeof failure)) {
        wait_for(pid);
        exec_failed(failure);
    }
    const std::string text = relay_report(output.read);
    const int status = wait_for(pid);

    int not_blocked = 0;
    if (!is_whole_report(text, not_blocked)) {
        vesk_fatalx_v1("cannot check: with the library preloaded, the program ended %s "
                       "without its two report lines",
                       describe(status).text);
    }
    if ((status & 0x7f) != 0 || ((status >> 8) & 0xff) != not_blocked) {
        vesk_fatalx_v1("cannot check: with the library preloaded, the program ended %s, "
                       "though its report lines count %d attempt%s not blocked",
                       describe(status).text, not_blocked, not_blocked == 1 ? "" : "s");
    }
    return not_blocked;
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
        return run_second_stage(argv);
    return run_checks();
}
