// SPDX-License-Identifier: MIT
// Helpers shared by the tests: a scratch directory, writing and reading
// files, capturing standard error, the warning line this process prints, a
// locale whose letter case is not ASCII's, knowing when the test runs under
// user-mode emulation (the cross builds run every test under qemu-user),
// and starting a program with its output captured.
#pragma once

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <vesk/messages.h>

namespace vesk::test {

// Writes text (bytes as given) to path, then gives it mode.
inline void write_file(const std::string &path, const std::string &text, mode_t mode = 0644)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        ASSERT_TRUE(out.flush()) << path << ": cannot write";
    }
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path << ": " << std::strerror(errno);
}

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class scratch_dir {
  public:
    scratch_dir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vesk_test.XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        else
            path_ = tmpl;
    }
    ~scratch_dir()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;

    const std::string &path() const { return path_; }
    std::string path(const std::string &name) const { return path_ + "/" + name; }
    std::string operator/(const std::string &name) const { return path(name); }
    // Writes text (bytes as given) to name and returns its full path.
    std::string write(const std::string &name, const std::string &text,
                      mode_t mode = 0644) const
    {
        const std::string p = path(name);
        write_file(p, text, mode);
        return p;
    }

  private:
    std::string path_;
};

// The whole content of a file, bytes as they are; empty when it cannot be
// read.
inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The whole content of the file open on fd, from its start, whatever the
// descriptor's offset (which is left as it is).
inline std::string read_fd(int fd)
{
    std::string text;
    char buf[4096];
    ssize_t n;
    off_t off = 0;
    while ((n = pread(fd, buf, sizeof buf, off)) > 0) {
        text.append(buf, size_t(n));
        off += n;
    }
    return text;
}

// Standard error sent to a scratch file from construction until text() or
// the end of the object.  A file rather than a pipe: a long message cannot
// block.
class stderr_capture {
  public:
    stderr_capture() : file_(std::tmpfile())
    {
        if (file_ == nullptr) {
            ADD_FAILURE() << "tmpfile: " << std::strerror(errno);
            return;
        }
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~stderr_capture()
    {
        restore();
        if (file_ != nullptr)
            std::fclose(file_);
    }
    stderr_capture(const stderr_capture &) = delete;
    stderr_capture &operator=(const stderr_capture &) = delete;

    // Everything written; ends the capture.
    std::string text()
    {
        restore();
        return file_ != nullptr ? read_fd(fileno(file_)) : "<tmpfile failed>";
    }
    // What was written since the last take(); the capture goes on.
    std::string take()
    {
        std::fflush(stderr);
        if (file_ == nullptr)
            return "<tmpfile failed>";
        std::string text = read_fd(fileno(file_));
        EXPECT_EQ(ftruncate(fileno(file_), 0), 0);
        return text;
    }

  private:
    void restore()
    {
        if (saved_ == -1)
            return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::FILE *file_;
    int saved_ = -1;
};

// Runs fn with standard error captured, and returns what it wrote there.
template <typename Fn> std::string capture_stderr(Fn &&fn)
{
    stderr_capture capture;
    fn();
    return capture.text();
}

// A scratch file holding text, open for reading at its start, for a reader
// that takes a stream; closed (and so removed) with the object.
class temp_input {
  public:
    explicit temp_input(std::string_view text) : fp_(std::tmpfile())
    {
        if (fp_ == nullptr) {
            ADD_FAILURE() << "tmpfile: " << std::strerror(errno);
            return;
        }
        std::fwrite(text.data(), 1, text.size(), fp_);
        std::rewind(fp_);
    }
    ~temp_input()
    {
        if (fp_ != nullptr)
            std::fclose(fp_);
    }
    temp_input(const temp_input &) = delete;
    temp_input &operator=(const temp_input &) = delete;
    std::FILE *get() const { return fp_; }

  private:
    std::FILE *fp_;
};

// The program switched to a Turkish single-byte locale, in which the lower
// case of "I" is the dotless i, for as long as the object lives; then back
// to "C".  Few machines have it installed, so it is built with localedef
// into dir (made here).  When that or the switch fails, skip_reason() says
// why and the locale is left alone.
class turkish_locale {
  public:
    static constexpr const char *name = "tr_TR.ISO-8859-9";

    explicit turkish_locale(const std::string &dir)
    {
        mkdir(dir.c_str(), 0755);
        const std::string cmd =
            "localedef -i tr_TR -f ISO-8859-9 '" + dir + "/" + name + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) {
            why_ = "cannot build a Turkish locale here (localedef or its sources missing)";
            return;
        }
        const char *old_locpath = std::getenv("LOCPATH");
        const std::string saved_locpath = old_locpath != nullptr ? old_locpath : "";
        setenv("LOCPATH", dir.c_str(), 1);
        const bool switched = std::setlocale(LC_ALL, name) != nullptr;
        if (old_locpath != nullptr)
            setenv("LOCPATH", saved_locpath.c_str(), 1);
        else
            unsetenv("LOCPATH");
        if (!switched)
            why_ = "the C library would not load the locale it built";
    }
    ~turkish_locale()
    {
        if (why_.empty())
            std::setlocale(LC_ALL, "C");
    }
    turkish_locale(const turkish_locale &) = delete;
    turkish_locale &operator=(const turkish_locale &) = delete;

    // Empty when the program runs in the Turkish locale.
    const std::string &skip_reason() const { return why_; }

  private:
    std::string why_;
};

// A warning line as this process prints it.
inline std::string warning(std::string_view msg)
{
    return std::string(getprogname()) + ": " + std::string(msg) + "\n";
}

// True when the test runs under a user-mode emulator.  CTest sets
// VESK_UNDER_EMULATION=1 for every test of a cross build with an emulator.
//
// User-mode emulation translates system calls for one process; it is no
// machine.  Among what it cannot give:
//  - starting another target program: execve of a target binary fails
//    (the host kernel cannot run it), so neither re-executing oneself nor
//    preloading a target library into a child works;
//  - /proc/self/stat as the kernel writes it: the emulator rewrites the
//    file and leaves most fields 0, the terminal (tty_nr) among them;
//  - seccomp filters, which would apply to the emulator's own calls.
inline bool under_emulation() noexcept
{
    const char *v = std::getenv("VESK_UNDER_EMULATION");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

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
    std::string out, err;

    // "exit 3", "signal 9": how it ended, for failure messages.
    std::string describe() const
    {
        if (signal != 0)
            return "signal " + std::to_string(signal);
        return status == -1 ? "did not exit" : "exit " + std::to_string(status);
    }
};

// Whether path names something (a file, a directory, a link to one).
inline bool exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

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
        if (poll(fds, 3, -1) == -1) {
            if (errno == EINTR)
                continue;
            ADD_FAILURE() << "poll: " << std::strerror(errno);
            break;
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

// Skips the current test under emulation, stating why:
//   VESK_SKIP_UNDER_EMULATION("re-executes a target program");
#define VESK_SKIP_UNDER_EMULATION(why)                                                        \
    do {                                                                                      \
        if (::vesk::test::under_emulation())                                                  \
            GTEST_SKIP() << "not available under user-mode emulation: " << (why);             \
    } while (0)
