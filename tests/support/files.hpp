// SPDX-License-Identifier: MIT
// Files for the tests: a scratch directory of their own, removed with
// everything in it, and whole files written and read back.
#pragma once

#include <cerrno>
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

#include <gtest/gtest.h>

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

// Whether path names something (a file, a directory, a link to one).
inline bool exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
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

} // namespace vesk::test
