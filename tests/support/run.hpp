// SPDX-License-Identifier: MIT
// The one runner of child processes in the tests: a function run in a
// forked child, or a target program started (through the emulator in a
// cross build), with its input fed and both its outputs read at once.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace vesk::test {

// How to start the target program at path under the name argv0: the file
// to execute and the argument vector so far (append the program's own
// arguments, then execv(file, argv)).  Natively that is the program itself;
// in a cross build it is the emulator running the program (qemu-user's -0
// sets the name the program sees).
struct target_command {
    std::string file;
    std::vector<std::string> argv;

    // The argument vector for execv and posix_spawn, null-terminated; good
    // while the command lives.
    std::vector<char *> c_argv();
};

inline target_command command_for(const std::string &path, const std::string &argv0)
{
    std::vector<std::string> emulator;
#ifdef VESK_TEST_EMULATOR
    std::istringstream words(VESK_TEST_EMULATOR);
    for (std::string w; words >> w;)
        emulator.push_back(w);
#endif
    if (emulator.empty())
        return {path, {argv0}};
    target_command cmd{emulator[0], emulator};
    cmd.argv.insert(cmd.argv.end(), {"-0", argv0, path});
    return cmd;
}

// How run_in_child and run_program set up the child.  The defaults: the
// test's own environment and directory, standard input inherited, standard
// output and error captured.
struct run_options {
    // What standard output or error is: a pipe whose text is captured,
    // /dev/full (every write fails with ENOSPC), or a closed descriptor.
    enum class output { capture, full, closed };

    std::string cwd;                  // the directory to start in
    std::optional<std::string> input; // standard input, through a pipe
    output out = output::capture;
    output err = output::capture;
    // Run in the child after its standard streams are set, just before the
    // body (a controlling terminal, limits); false ends the child with 125.
    std::function<bool()> in_child;
    // Run in the test about every millisecond while the child lives, with
    // its process id; false kills the child (a child that would otherwise
    // go on for ever, say), which program_result::stopped then tells.
    std::function<bool(pid_t)> watch;

    // For run_program only.
    std::optional<std::vector<std::string>> env; // the whole environment
    // Look the program up along the PATH in env (a bare name) instead of
    // running the file named.
    bool search = false;
};

// What a child did: how it ended and what it wrote.
struct program_result {
    int status = -1; // its exit status; -1 when it did not exit
    int signal = 0;  // the signal that ended it; 0 when none did
    bool stopped = false; // killed because run_options::watch said so
    std::string out, err;

    // "exit 3", "signal 9": how it ended, for failure messages.
    std::string describe() const
    {
        if (signal != 0)
            return "signal " + std::to_string(signal);
        return status == -1 ? "did not exit" : "exit " + std::to_string(status);
    }
};

// A null-terminated vector of pointers into texts, for exec calls.  The
// texts must outlive it.
inline std::vector<char *> c_vector(std::vector<std::string> &texts)
{
    std::vector<char *> v;
    for (auto &t : texts)
        v.push_back(t.data());
    v.push_back(nullptr);
    return v;
}

inline std::vector<char *> target_command::c_argv()
{
    return c_vector(argv);
}

namespace detail {

// The pipes between the test and its child; -1 where there is none.
struct child_pipes {
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    int in[2] = {-1, -1};

    bool open(const run_options &opts)
    {
        const bool ok = (opts.out != run_options::output::capture || pipe2(out, O_CLOEXEC) == 0) &&
                        (opts.err != run_options::output::capture || pipe2(err, O_CLOEXEC) == 0) &&
                        (!opts.input || pipe2(in, O_CLOEXEC) == 0);
        if (!ok)
            ADD_FAILURE() << "pipe2: " << std::strerror(errno);
        return ok;
    }
    static void close_fd(int &fd)
    {
        if (fd != -1)
            close(fd);
        fd = -1;
    }
    ~child_pipes()
    {
        for (int *fd : {&out[0], &out[1], &err[0], &err[1], &in[0], &in[1]})
            close_fd(*fd);
    }
};

// In the child: standard output or error (fd) as how says, writing into
// the pipe end pipe_fd when captured.  Only calls that are safe after fork.
inline void set_up_output(int fd, run_options::output how, int pipe_fd)
{
    if (how == run_options::output::capture) {
        dup2(pipe_fd, fd);
    } else if (how == run_options::output::full) {
        const int full = open("/dev/full", O_WRONLY);
        if (full == -1 || dup2(full, fd) == -1)
            _exit(125);
        close(full);
    } else {
        close(fd);
    }
}

// In the child: its standard streams and directory as opts says.  Only
// calls that are safe after fork.
inline void set_up_child(child_pipes &p, const run_options &opts)
{
    signal(SIGPIPE, SIG_DFL);
    if (opts.input)
        dup2(p.in[0], STDIN_FILENO);
    set_up_output(STDOUT_FILENO, opts.out, p.out[1]);
    set_up_output(STDERR_FILENO, opts.err, p.err[1]);
    // The pipes' own descriptors go: a body that does not exec would keep
    // the write end of its own input open, and never see its end.
    for (int *fd : {&p.out[0], &p.out[1], &p.err[0], &p.err[1], &p.in[0], &p.in[1]}) {
        if (*fd > STDERR_FILENO)
            child_pipes::close_fd(*fd);
    }
    if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) == -1)
        _exit(125);
    if (opts.in_child && !opts.in_child())
        _exit(125);
}

// In the test: feeds the child its input and reads both its outputs as
// they come, so that no pipe fills up and stops either side, then waits
// for it.
inline program_result collect(pid_t pid, child_pipes &p, const run_options &opts)
{
    program_result r;
    for (int *fd : {&p.out[1], &p.err[1], &p.in[0]})
        child_pipes::close_fd(*fd);
    std::string_view pending = opts.input ? std::string_view(*opts.input) : std::string_view();
    if (p.in[1] != -1 && pending.empty())
        child_pipes::close_fd(p.in[1]);
    if (p.in[1] != -1)
        fcntl(p.in[1], F_SETFL, O_NONBLOCK);
    int *const readers[2] = {&p.out[0], &p.err[0]};
    std::string *const texts[2] = {&r.out, &r.err};
    while (p.out[0] != -1 || p.err[0] != -1 || p.in[1] != -1) {
        pollfd fds[3] = {{p.out[0], POLLIN, 0}, {p.err[0], POLLIN, 0}, {p.in[1], POLLOUT, 0}};
        const int ready = poll(fds, 3, opts.watch ? 1 : -1);
        if (ready == -1) {
            if (errno == EINTR)
                continue;
            ADD_FAILURE() << "poll: " << std::strerror(errno);
            break;
        }
        if (opts.watch && !r.stopped && !opts.watch(pid)) {
            kill(pid, SIGKILL);
            r.stopped = true;
        }
        for (size_t i = 0; i < 2; i++) {
            if (fds[i].revents == 0)
                continue;
            char buf[4096];
            const ssize_t n = read(*readers[i], buf, sizeof buf);
            if (n > 0)
                texts[i]->append(buf, size_t(n));
            else if (n == 0 || errno != EINTR)
                child_pipes::close_fd(*readers[i]);
        }
        if (fds[2].revents != 0) {
            const ssize_t n = write(p.in[1], pending.data(), pending.size());
            if (n > 0)
                pending.remove_prefix(size_t(n));
            if (pending.empty() || (n == -1 && errno != EAGAIN && errno != EINTR))
                child_pipes::close_fd(p.in[1]);
        }
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) == -1) {
        if (errno != EINTR) {
            ADD_FAILURE() << "waitpid: " << std::strerror(errno);
            return r;
        }
    }
    if (WIFEXITED(wstatus))
        r.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        r.signal = WTERMSIG(wstatus);
    return r;
}

} // namespace detail

// Runs body in a forked child whose standard streams are set as opts says,
// and collects what it wrote and how it ended.  body normally ends in an
// exec; when it returns, the child exits with 126.  Standard output and
// error are read as they come, both at once, and standard input is fed
// meanwhile, so that a child that writes much to one and then the other
// cannot stop itself and the test.
template <typename Body> program_result run_in_child(Body &&body, const run_options &opts = {})
{
    detail::child_pipes pipes;
    if (!pipes.open(opts))
        return {};
    // A child that stops reading its input early must not end the test
    // with SIGPIPE; the child gets the default action back.
    struct sigaction ignore {};
    struct sigaction saved {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        detail::set_up_child(pipes, opts);
        body();
        _exit(126);
    }
    program_result r;
    if (pid == -1)
        ADD_FAILURE() << "fork: " << std::strerror(errno);
    else
        r = detail::collect(pid, pipes, opts);
    sigaction(SIGPIPE, &saved, nullptr);
    return r;
}

// Starts the target program at path with args as its whole argument vector
// (args[0] is its argv[0]; empty args starts it with no arguments at all,
// which only a native run can do), through the emulator in a cross build,
// in the environment opts.env (or the test's own).  A program that could
// not be started exits with 127.
inline program_result run_program(const std::string &path, const std::vector<std::string> &args,
                                  const run_options &opts = {})
{
    target_command cmd = command_for(path, args.empty() ? "" : args.front());
    if (args.empty() && cmd.argv.size() == 1)
        cmd.argv.clear();
    if (!args.empty())
        cmd.argv.insert(cmd.argv.end(), args.begin() + 1, args.end());
    std::vector<char *> argv = cmd.c_argv();
    std::vector<std::string> env = opts.env.value_or(std::vector<std::string>{});
    std::vector<char *> envp = c_vector(env);
    char **const child_env = opts.env ? envp.data() : environ;
    return run_in_child(
        [&] {
            if (opts.search) {
                // execvpe searches the caller's PATH, not the one in envp.
                for (const std::string &e : env) {
                    if (e.rfind("PATH=", 0) == 0)
                        setenv("PATH", e.c_str() + 5, 1);
                }
                execvpe(cmd.file.c_str(), argv.data(), child_env);
            } else {
                execve(cmd.file.c_str(), argv.data(), child_env);
            }
            _exit(127);
        },
        opts);
}

} // namespace vesk::test
