// Helpers for the tests that start programs: running a program or a
// function in a child with its output captured, and small file helpers
// (the scratch directory and read_file come from test_support.hpp).
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vesk::test {

inline bool exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

struct run_result {
    int status = -1; // wait status
    std::string out;
    std::string err;
};

// Runs body in a forked child with standard output and error going to
// files, and collects its wait status and output.  body normally ends in
// an exec; when it returns, the child exits with 126.
template <typename Body>
run_result run_child(Body body)
{
    scratch_dir dir;
    const std::string out = dir / "out", err = dir / "err";
    run_result r;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == -1) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return r;
    }
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o == -1 || e == -1 || dup2(o, 1) == -1 || dup2(e, 2) == -1)
            _exit(125);
        body();
        _exit(126);
    }
    while (waitpid(pid, &r.status, 0) == -1) {
        if (errno != EINTR) {
            ADD_FAILURE() << "waitpid: " << std::strerror(errno);
            break;
        }
    }
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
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

// What a program started with args and env did: args[0] is its argv[0].
// With search set, path is looked up along the PATH of env.  cwd, when
// not empty, is the directory it starts in.
inline run_result run_program(const std::string &path, std::vector<std::string> args,
                              std::vector<std::string> env, const std::string &cwd = "",
                              bool search = false)
{
    return run_child([&] {
        if (!cwd.empty() && chdir(cwd.c_str()) == -1)
            _exit(124);
        std::vector<char *> argv = c_vector(args);
        std::vector<char *> envp = c_vector(env);
        if (search) {
            // execvpe searches the caller's PATH, not the one in envp.
            for (const std::string &e : env) {
                if (e.rfind("PATH=", 0) == 0)
                    setenv("PATH", e.c_str() + 5, 1);
            }
            execvpe(path.c_str(), argv.data(), envp.data());
        } else {
            execve(path.c_str(), argv.data(), envp.data());
        }
    });
}

inline std::string describe(int status)
{
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// The exit code of a child that exited, or -1 (so that a killed child
// never matches an expected code).
inline int exit_code(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace vesk::test
