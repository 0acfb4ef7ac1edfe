// SPDX-License-Identifier: MIT
// Owners of the C resources the library's sources hold for a while (a
// descriptor, a stream, a directory, a malloc'd block) and of errno, so that
// every early return cleans up without a ladder of close and free calls.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <dirent.h>
#include <unistd.h>

namespace vesk {

// errno as found on construction, put back on every way out.  Code that
// must not change errno (debug output, a close on the way out) keeps one.
class errno_saver {
public:
    errno_saver() noexcept : saved_(errno) {}
    ~errno_saver() { errno = saved_; }
    errno_saver(const errno_saver &) = delete;
    errno_saver &operator=(const errno_saver &) = delete;
    int value() const noexcept { return saved_; }

private:
    int saved_;
};

// A descriptor, closed on scope exit.  The close keeps errno, since callers
// report or return the errno of the failure that made them give up.
class unique_fd {
public:
    explicit unique_fd(int fd) noexcept : fd_(fd) {}
    unique_fd(const unique_fd &) = delete;
    unique_fd &operator=(const unique_fd &) = delete;
    ~unique_fd() { reset(); }
    int get() const noexcept { return fd_; }
    // Hands the descriptor over to a new owner (fdopen, say).
    int release() noexcept
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() noexcept
    {
        if (fd_ != -1) {
            const errno_saver saved;
            close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

struct file_closer {
    void operator()(FILE *fp) const noexcept { std::fclose(fp); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

// Like unique_fd, the directory's close keeps errno.
struct dir_closer {
    void operator()(DIR *dir) const noexcept
    {
        const errno_saver saved;
        closedir(dir);
    }
};
using dir_ptr = std::unique_ptr<DIR, dir_closer>;

// A malloc'd block that is freed unless released to its new owner.
struct malloc_deleter {
    void operator()(void *p) const noexcept { std::free(p); }
};
template <typename T> using malloc_ptr = std::unique_ptr<T, malloc_deleter>;

// Frees a null-terminated vector of malloc'd strings and the vector; null
// is allowed.  A vector being filled stays freeable as long as the slot
// after the last string set holds null.
inline void free_strvec(char **vec) noexcept
{
    if (vec == nullptr)
        return;
    for (char **p = vec; *p != nullptr; p++)
        std::free(*p);
    std::free(vec);
}

struct strvec_deleter {
    void operator()(char **vec) const noexcept { free_strvec(vec); }
};
using strvec_ptr = std::unique_ptr<char *, strvec_deleter>;

} // namespace vesk
