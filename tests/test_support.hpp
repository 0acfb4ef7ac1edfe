// Helpers shared by the tests: a scratch directory, writing and reading
// files, capturing standard error, the warning line this process prints, a
// locale whose letter case is not ASCII's, and knowing when the test runs
// under user-mode emulation (the cross builds run every test under
// qemu-user).
#pragma once

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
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
    std::vector<char *> c_argv()
    {
        std::vector<char *> v;
        for (auto &a : argv)
            v.push_back(a.data());
        v.push_back(nullptr);
        return v;
    }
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
