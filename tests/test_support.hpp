// Helpers shared by the tests: a scratch directory, reading files back,
// capturing standard error, and knowing when the test runs under user-mode
// emulation (the aarch64 cross build runs every test under qemu-user).
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace vesk::test {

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
    std::string write(const std::string &name, const std::string &text) const
    {
        const std::string p = path(name);
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << text;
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

// Runs fn with standard error sent to a scratch file, and returns what was
// written there.  A file rather than a pipe: a long message cannot block.
template <typename Fn> std::string capture_stderr(Fn &&fn)
{
    std::FILE *tmp = std::tmpfile();
    if (tmp == nullptr)
        return "<tmpfile failed>";
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(tmp), STDERR_FILENO);
    fn();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text = read_fd(fileno(tmp));
    std::fclose(tmp);
    return text;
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

} // namespace vesk::test

// Skips the current test under emulation, stating why:
//   VESK_SKIP_UNDER_EMULATION("re-executes a target program");
#define VESK_SKIP_UNDER_EMULATION(why)                                                        \
    do {                                                                                      \
        if (::vesk::test::under_emulation())                                                  \
            GTEST_SKIP() << "not available under user-mode emulation: " << (why);             \
    } while (0)
