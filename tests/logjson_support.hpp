// Helpers shared by the JSON reader and writer tests: real temporary files
// for input, and standard error captured into a file and read back.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>

#include <vesk/messages.h>

namespace logjson_test {

// A temporary file holding text, positioned at its start; closed (and so
// removed) on destruction.
class temp_input {
public:
    explicit temp_input(std::string_view text) : fp_(std::tmpfile())
    {
        if (fp_ != nullptr) {
            std::fwrite(text.data(), 1, text.size(), fp_);
            std::rewind(fp_);
        }
    }
    ~temp_input()
    {
        if (fp_ != nullptr)
            std::fclose(fp_);
    }
    temp_input(const temp_input &) = delete;
    temp_input &operator=(const temp_input &) = delete;
    FILE *get() const { return fp_; }

private:
    FILE *fp_;
};

inline std::string read_all(FILE *fp)
{
    std::string out;
    char buf[4096];
    std::rewind(fp);
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), fp)) > 0)
        out.append(buf, n);
    return out;
}

// Sends standard error to a temporary file until text() is called or the
// capture ends.
class stderr_capture {
public:
    stderr_capture() : file_(std::tmpfile())
    {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~stderr_capture()
    {
        restore();
        std::fclose(file_);
    }
    stderr_capture(const stderr_capture &) = delete;
    stderr_capture &operator=(const stderr_capture &) = delete;

    // Everything written so far; ends the capture.
    std::string text()
    {
        restore();
        return read_all(file_);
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
    FILE *file_;
    int saved_ = -1;
};

// A warning line as this process prints it.
inline std::string warning(std::string_view msg)
{
    return std::string(getprogname()) + ": " + std::string(msg) + "\n";
}

} // namespace logjson_test
