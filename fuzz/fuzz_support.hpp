// SPDX-License-Identifier: MIT
// Helpers shared by the fuzz harnesses: the input as a stream or as a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace vesk::fuzz {

struct file_closer {
    void operator()(FILE *fp) const noexcept { std::fclose(fp); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

// A read-only stream over the input (no copy; the input outlives it).
inline file_ptr open_input(const uint8_t *data, size_t size)
{
    // fmemopen may refuse an empty buffer; an empty temporary file will do.
    if (size == 0)
        return file_ptr(std::tmpfile());
    return file_ptr(fmemopen(const_cast<uint8_t *>(data), size, "r"));
}

// One scratch file per process, rewritten with each input; readers that
// take a path (and check its owner and mode) get a real regular file.
class scratch_file {
public:
    scratch_file()
    {
        const char *dir = std::getenv("TMPDIR");
        path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/vesk-fuzz-XXXXXX";
        fd_ = mkstemp(path_.data());
        if (fd_ == -1) {
            std::perror("mkstemp");
            std::abort();
        }
    }
    ~scratch_file()
    {
        close(fd_);
        unlink(path_.c_str());
    }
    scratch_file(const scratch_file &) = delete;
    scratch_file &operator=(const scratch_file &) = delete;

    const char *write(const uint8_t *data, size_t size)
    {
        if (ftruncate(fd_, 0) != 0 || pwrite(fd_, data, size, 0) != ssize_t(size))
            std::abort();
        return path_.c_str();
    }

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace vesk::fuzz
