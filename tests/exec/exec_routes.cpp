// SPDX-License-Identifier: MIT
// exec_routes: tries every way a process can start another program, each in
// a forked child, and reports which of them ran the target.  Under the
// exec-blocking library none should; without it every route does, which
// shows that the routes are real.
//
//   exec_routes <dir> [route...]
//     Tries the named routes (all when none is named).  The target is this
//     program run as "exec_routes --target <dir>/<route>": it creates that
//     file and exits with 42.  One line per route on standard output:
//     "<route>: blocked (<how>)" or "<route>: not blocked (<how>)" from the
//     child that tried, then "<route>: ran" when the target ran, or
//     "<route>: child <what happened>" when the child did not end normally.
//     Lines "process clone: works" and "process vfork: works" show that
//     making processes still works, and "seccomp: <mode>" gives the
//     process's seccomp mode.  The exit status
//     is the number of routes and process checks that were not as expected
//     under the library (so without it, the number of routes).
//
// Built without sanitizers: it is run with libraries preloaded ahead of
// everything else.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int TARGET_EXIT = 42;

std::string self;     // absolute path of this program
std::string self_dir; // its directory, the only PATH entry for the p-routes
std::string marker;   // the file the target of the current route creates

char arg_target[] = "--target";
char arg_name[] = "exec_routes";

// "exec_routes --target <marker>", null-terminated.
char *target_argv[] = {arg_name, arg_target, nullptr, nullptr};

std::string how(int err)
{
    return std::string(strerrorname_np(err) != nullptr ? strerrorname_np(err) : "?");
}

// What a route saw when it returned: whether the failure is the one the
// blocking library promises, and what it was.
struct outcome {
    bool as_promised;
    std::string how;
};

outcome exec_failed()
{
    return {errno == EACCES, how(errno)};
}

outcome spawn_result(int rc, pid_t pid)
{
    if (rc == 0) {
        int status;
        waitpid(pid, &status, 0);
        return {false, "spawned"};
    }
    return {rc == EACCES, how(rc)};
}

std::string shell_command()
{
    return "'" + self + "' --target '" + marker + "'";
}

outcome route_execl()
{
    execl(self.c_str(), arg_name, arg_target, marker.c_str(), nullptr);
    return exec_failed();
}
outcome route_execle()
{
    execle(self.c_str(), arg_name, arg_target, marker.c_str(), nullptr, environ);
    return exec_failed();
}
outcome route_execlp()
{
    execlp(arg_name, arg_name, arg_target, marker.c_str(), nullptr);
    return exec_failed();
}
outcome route_execv()
{
    execv(self.c_str(), target_argv);
    return exec_failed();
}
outcome route_execve()
{
    execve(self.c_str(), target_argv, environ);
    return exec_failed();
}
outcome route_execvp()
{
    execvp(arg_name, target_argv);
    return exec_failed();
}
outcome route_execvpe()
{
    execvpe(arg_name, target_argv, environ);
    return exec_failed();
}
outcome route_fexecve()
{
    const int fd = open(self.c_str(), O_RDONLY);
    if (fd == -1)
        return {false, "open: " + how(errno)};
    fexecve(fd, target_argv, environ);
    return exec_failed();
}
outcome route_execveat()
{
    execveat(AT_FDCWD, self.c_str(), target_argv, environ, 0);
    return exec_failed();
}
outcome route_posix_spawn()
{
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, self.c_str(), nullptr, nullptr, target_argv, environ);
    return spawn_result(rc, pid);
}
outcome route_posix_spawnp()
{
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, arg_name, nullptr, nullptr, target_argv, environ);
    return spawn_result(rc, pid);
}
outcome route_popen()
{
    FILE *fp = popen(shell_command().c_str(), "r");
    if (fp == nullptr)
        return {true, "null, " + how(errno)};
    pclose(fp);
    return {false, "opened"};
}
outcome route_system()
{
    const int status = system(shell_command().c_str());
    if (status == -1)
        return {true, "-1, " + how(errno)};
    const bool not_run = WIFEXITED(status) && WEXITSTATUS(status) == 127;
    return {not_run, "status " + std::to_string(status)};
}
outcome route_vfork()
{
    const pid_t pid = vfork();
    if (pid == 0) {
        execve(self.c_str(), target_argv, environ);
        _exit(errno == EACCES ? 127 : 126);
    }
    if (pid == -1)
        return {false, "vfork: " + how(errno)};
    int status;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return {true, "child's exec EACCES"};
    return {false, "child status " + std::to_string(status)};
}
outcome route_syscall_execve()
{
    syscall(SYS_execve, self.c_str(), target_argv, environ);
    return exec_failed();
}
outcome route_syscall_execveat()
{
    syscall(SYS_execveat, AT_FDCWD, self.c_str(), target_argv, environ, 0);
    return exec_failed();
}

struct route {
    std::string_view name;
    outcome (*attempt)();
};
constexpr route routes[] = {
    {"execl", route_execl},
    {"execle", route_execle},
    {"execlp", route_execlp},
    {"execv", route_execv},
    {"execve", route_execve},
    {"execvp", route_execvp},
    {"execvpe", route_execvpe},
    {"fexecve", route_fexecve},
    {"execveat", route_execveat},
    {"posix_spawn", route_posix_spawn},
    {"posix_spawnp", route_posix_spawnp},
    {"popen", route_popen},
    {"system", route_system},
    {"vfork", route_vfork},
    {"syscall_execve", route_syscall_execve},
    {"syscall_execveat", route_syscall_execveat},
};

// Child exit codes besides the target's.
constexpr int AS_PROMISED = 0;
constexpr int NOT_BLOCKED = 1;

// Returns 1 when the route ran the target or went wrong otherwise.
int try_route(const route &r, const std::string &dir)
{
    marker = dir + "/" + std::string(r.name);
    target_argv[2] = marker.data();
    const pid_t pid = fork();
    if (pid == -1) {
        std::printf("%s: fork failed: %s\n", r.name.data(), how(errno).c_str());
        return 1;
    }
    if (pid == 0) {
        const outcome o = r.attempt();
        std::printf("%s: %s (%s)\n", r.name.data(), o.as_promised ? "blocked" : "not blocked",
                    o.how.c_str());
        std::fflush(stdout);
        _exit(o.as_promised ? AS_PROMISED : NOT_BLOCKED);
    }
    int status;
    if (waitpid(pid, &status, WUNTRACED) == -1) {
        std::printf("%s: waitpid failed: %s\n", r.name.data(), how(errno).c_str());
        return 1;
    }
    if (WIFSTOPPED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        std::printf("%s: child stopped\n", r.name.data());
        return 1;
    }
    if (access(marker.c_str(), F_OK) == 0) {
        std::printf("%s: ran\n", r.name.data());
        return 1;
    }
    if (WIFSIGNALED(status)) {
        std::printf("%s: child killed by signal %d\n", r.name.data(), WTERMSIG(status));
        return 1;
    }
    return WEXITSTATUS(status) == AS_PROMISED ? 0 : 1;
}

int clone_child(void *)
{
    _exit(7);
}

// Whether a vforked child runs and is waited for.  A function of its own:
// no local of the caller is live across vfork, where an optimizing
// compiler may keep it in a register the child clobbers.
bool vfork_works()
{
    int status = 0;
    const pid_t vpid = vfork();
    if (vpid == 0)
        _exit(8);
    return vpid != -1 && waitpid(vpid, &status, 0) == vpid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 8;
}

// fork and waitpid are used by every route; clone and vfork are checked
// here on their own.
int check_process_calls()
{
    int failures = 0;
    static char stack[64 * 1024];
    const pid_t cpid = clone(clone_child, stack + sizeof(stack), SIGCHLD, nullptr);
    int status = 0;
    if (cpid != -1 && waitpid(cpid, &status, 0) == cpid && WIFEXITED(status) &&
        WEXITSTATUS(status) == 7) {
        std::printf("process clone: works\n");
    } else {
        std::printf("process clone: failed\n");
        failures++;
    }
    if (vfork_works()) {
        std::printf("process vfork: works\n");
    } else {
        std::printf("process vfork: failed\n");
        failures++;
    }
    return failures;
}

void print_seccomp_mode()
{
    FILE *fp = std::fopen("/proc/self/status", "r");
    char line[256];
    while (fp != nullptr && std::fgets(line, sizeof(line), fp) != nullptr) {
        if (std::strncmp(line, "Seccomp:", 8) == 0)
            std::printf("seccomp: %d\n", std::atoi(line + 8));
    }
    if (fp != nullptr)
        std::fclose(fp);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--target") == 0) {
        const int fd = open(argv[2], O_WRONLY | O_CREAT | O_EXCL, 0644);
        return fd == -1 ? 1 : TARGET_EXIT;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: exec_routes <dir> [route...]\n");
        return 100;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    char path[PATH_MAX];
    const ssize_t len = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (len <= 0)
        return 100;
    path[len] = '\0';
    self = path;
    self_dir = self.substr(0, self.rfind('/'));
    setenv("PATH", self_dir.c_str(), 1);

    print_seccomp_mode();
    int failures = check_process_calls();
    for (const route &r : routes) {
        bool wanted = argc == 2;
        for (int i = 2; i < argc; i++)
            wanted = wanted || r.name == argv[i];
        if (wanted)
            failures += try_route(r, argv[1]);
    }
    return failures;
}
