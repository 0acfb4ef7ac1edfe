// SPDX-License-Identifier: MIT
// What this process writes on standard error, captured, and the warning
// line it prints.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vesk/messages.h>

#include "files.hpp"
#include "util/compat.hpp"

namespace vesk::test {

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

// A warning line as this process prints it.
inline std::string warning(std::string_view msg)
{
    return std::string(vesk::compat::getprogname()) + ": " + std::string(msg) + "\n";
}

} // namespace vesk::test
