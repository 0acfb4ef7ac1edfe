// SPDX-License-Identifier: MIT
// Controlling terminal lookup without the C library's ttyname: the device
// number comes from the kernel's status file, the path from a search for the
// character device with that number along the devsearch directories.
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vesk/conf.h>
#include <vesk/debug.h>
#include <vesk/tty.h>
#include <vesk/util.h>

#include "tty/status.hpp"
#include "util/raii.hpp"
#include "util/trace.hpp"

// Every debug message of the lookup carries its location and the util
// subsystem; the *_AT form names the operation explicitly for code that runs
// on behalf of another function.
#define TTY_DEBUG_AT(func, prio, ...)                                                    \
    vesk_debug_printf2_v1((func), "", __LINE__,                                          \
                          (prio) | VESK_DEBUG_LINENO | VESK_DEBUG_UTIL, __VA_ARGS__)
#define TTY_DEBUG(prio, ...) TTY_DEBUG_AT(__func__, prio, __VA_ARGS__)

namespace {

// Sizes of the fixed buffers: the whole status file must fit with room for
// its terminator, paths are bounded like everywhere else in the library.
constexpr size_t status_buf_size = 1024;
constexpr size_t path_buf_size = 4096;

constexpr const char *console_path = "/dev/console";
constexpr std::string_view pts_entry = "/dev/pts";

// Names under /dev that lead to whatever the process has open, the terminal
// included; reporting one of them would name a descriptor, not the device.
constexpr std::array<std::string_view, 3> fd_aliases = {"/dev/stdin", "/dev/stdout",
                                                        "/dev/stderr"};

// Minor number of a device number as the C library splits it: bits 0-7 stay,
// bits 20-43 become bits 8-31.
constexpr unsigned int dev_minor(dev_t rdev)
{
    return static_cast<unsigned int>((rdev & 0xffU) | ((rdev >> 12) & 0xffffff00U));
}

// Debug messages show the low 32 bits of a device number.
constexpr unsigned int dev_u32(dev_t rdev) { return static_cast<unsigned int>(rdev); }

// Reads all of fd into buf.  Returns the length read, or -1 when a read
// fails or the buffer fills up: a text that leaves no room for its
// terminator is refused, so the result is always below buf.size().
ssize_t read_status(int fd, std::span<char> buf)
{
    size_t len = 0;
    while (len < buf.size()) {
        const ssize_t n = read(fd, buf.data() + len, buf.size() - len);
        if (n == 0)
            return static_cast<ssize_t>(len);
        if (n == -1) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return -1;
        }
        len += static_cast<size_t>(n);
    }
    // Full before end of file: a longer status would be cut, so trust none.
    return -1;
}

// Cuts field 7 (the controlling terminal) out of a status line such as
//   1234 (a) b) S 1 1234 1234 34816 1234 4194560 ...
// in place and returns it, or null when the line ends too early.  Fields
// are counted from the last ")", since the command name may hold both ")"
// and blanks.
char *tty_field(char *text)
{
    char *cp = std::strrchr(text, ')');
    if (cp == nullptr)
        return nullptr;
    // Five spaces lead from the command name to field 7, a sixth ends it.
    for (int field = 2; field < 7; field++) {
        cp = std::strchr(cp, ' ');
        if (cp == nullptr)
            return nullptr;
        *cp++ = '\0';
    }
    char *end = std::strchr(cp, ' ');
    if (end == nullptr)
        return nullptr;
    *end = '\0';
    return cp;
}

// The controlling terminal's device number from the status text on fd, or 0
// when there is none or the text cannot be trusted.  func and path name the
// caller and the file in debug messages.
uint32_t status_tty_nr(int fd, const char *func, const char *path)
{
    std::array<char, status_buf_size> buf;
    const ssize_t len = read_status(fd, buf);
    if (len == -1 || std::memchr(buf.data(), '\0', static_cast<size_t>(len)) != nullptr)
        return 0;
    buf[static_cast<size_t>(len)] = '\0';

    const char *field = tty_field(buf.data());
    if (field == nullptr)
        return 0;
    const char *errstr = nullptr;
    const long long tty_nr = vesk_strtonum_v1(field, INT_MIN, INT_MAX, &errstr);
    if (errstr != nullptr)
        TTY_DEBUG_AT(func, VESK_DEBUG_ERROR, "%s: tty device %s: %s", path, field, errstr);
    // The kernel prints the number as a signed int; its bits are the
    // 32-bit device number.
    return static_cast<uint32_t>(tty_nr);
}

// status_tty_nr of the status file at path, or 0 when it cannot be opened.
// errno stays as the caller had it, for the device search that follows.
uint32_t read_tty_nr(const char *path, const char *func)
{
    const vesk::errno_saver saved;
    const vesk::unique_fd fd(open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return fd.get() != -1 ? status_tty_nr(fd.get(), func, path) : 0;
}

// Runs one step of the device search with errno cleared, so that what the
// step itself reported (ERANGE, ENOMEM) can be told from a value left over
// from earlier; that goes to step_errno (0: nothing).  Afterwards errno is as
// the step left it, or as it was before when the step left it alone.
template <typename Step>
char *search_step(Step step, int &step_errno)
{
    const int saved_errno = errno;
    errno = 0;
    char *ret = step();
    step_errno = errno;
    if (errno == 0)
        errno = saved_errno;
    return ret;
}

// Copies path, the device found, with its terminator (path.data() is a C
// string) into name.  When it does not fit, logs that as func and sets
// ERANGE, so that the caller learns that a larger buffer would help.
bool store_match(const char *func, std::string_view path, char *name, size_t namelen)
{
    if (path.size() + 1 > namelen) {
        TTY_DEBUG_AT(func, VESK_DEBUG_ERROR, "unable to store %s, have %zu, need %zu",
                     path.data(), namelen, path.size() + 1);
        errno = ERANGE;
        return false;
    }
    std::memcpy(name, path.data(), path.size() + 1);
    return true;
}

// Outcome of looking at one directory entry during a scan.
enum class entry_result { next, found, unstored };

// Looks at one entry of a scanned directory; pathbuf holds the directory
// prefix of prefix_len bytes and is extended with the entry's name.
entry_result scan_entry(const dirent *dp, char *pathbuf, size_t prefix_len, dev_t rdev,
                        char *name, size_t namelen)
{
    static constexpr const char *func = "vesk_ttyname_scan";

    if (dp->d_name[0] == '.')
        return entry_result::next;
    pathbuf[prefix_len] = '\0';
    const size_t name_len = std::strlen(dp->d_name);
    if (prefix_len + name_len >= path_buf_size) {
        TTY_DEBUG_AT(func, VESK_DEBUG_ERROR, "%s%s is too big to fit in pathbuf", pathbuf,
                     dp->d_name);
        return entry_result::next;
    }
    std::memcpy(pathbuf + prefix_len, dp->d_name, name_len + 1);
    const std::string_view path(pathbuf, prefix_len + name_len);

    for (const auto alias : fd_aliases) {
        if (path == alias) {
            TTY_DEBUG_AT(func, VESK_DEBUG_DEBUG, "ignoring %s", pathbuf);
            return entry_result::next;
        }
    }
    // Only what may be (or lead to) a device is worth a stat; directories
    // are never entered.
    if (dp->d_type != DT_UNKNOWN && dp->d_type != DT_CHR && dp->d_type != DT_LNK) {
        TTY_DEBUG_AT(func, VESK_DEBUG_DEBUG, "skipping non-device %s", pathbuf);
        return entry_result::next;
    }
    struct stat sb;
    if (stat(pathbuf, &sb) == -1) {
        TTY_DEBUG_AT(func, VESK_DEBUG_ERROR | VESK_DEBUG_ERRNO, "unable to stat %s", pathbuf);
        return entry_result::next;
    }
    if (!S_ISCHR(sb.st_mode) || sb.st_rdev != rdev)
        return entry_result::next;

    TTY_DEBUG_AT(func, VESK_DEBUG_INFO, "resolved dev %u as %s", dev_u32(rdev), pathbuf);
    return store_match(func, path, name, namelen) ? entry_result::found : entry_result::unstored;
}

} // namespace

namespace vesk::tty {

char *ttyname_from_status(const char *status_path, char *name, size_t namelen) noexcept
{
    static constexpr const char *func = "get_process_ttyname";

    vesk::trace tr(func, VESK_DEBUG_UTIL);
    const uint32_t tty_nr = read_tty_nr(status_path, func);
    // No controlling terminal, or a status we cannot read: either way there
    // is no terminal to report, and no device search is run.
    char *ret = tty_nr != 0 ? vesk_ttyname_dev_v1(static_cast<dev_t>(tty_nr), name, namelen)
                            : nullptr;
    if (ret == nullptr) {
        // A failure must say why: without a search nothing has (a failed
        // search always does).
        if (tty_nr == 0)
            errno = ENOENT;
        TTY_DEBUG_AT(func, VESK_DEBUG_WARN | VESK_DEBUG_ERRNO, "unable to resolve tty via %s",
                     status_path);
    }
    return tr.ret_str(ret);
}

} // namespace vesk::tty

extern "C" char *get_process_ttyname(char *name, size_t namelen) noexcept
{
    return vesk::tty::ttyname_from_status(vesk::tty::proc_status_path, name, namelen);
}

extern "C" char *vesk_ttyname_dev_v1(dev_t rdev, char *name, size_t namelen) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    // Set when a match was found whose path did not fit name, so that the
    // caller learns that a larger buffer would help.
    bool unstored = false;
    // Set when any step said why it failed: otherwise errno still holds
    // whatever the caller left there, which is no reason of the lookup's.
    bool step_said = false;
    int step_errno = 0;

    char *ret = search_step([&] { return vesk_dev_check(rdev, console_path, name, namelen); },
                            step_errno);
    if (ret != nullptr)
        return tr.ret_str(ret);
    unstored = step_errno == ERANGE;
    step_said = step_errno != 0;

    const char *devsearch = vesk_conf_devsearch_path();
    if (devsearch == nullptr)
        devsearch = "";
    const char *const endp = devsearch + std::strlen(devsearch);
    char buf[path_buf_size];
    const char *last = nullptr;
    for (const char *cp = vesk_strsplit_v1(devsearch, endp, ":", &last); cp != nullptr;
         cp = vesk_strsplit_v1(nullptr, endp, ":", &last)) {
        const size_t len = static_cast<size_t>(last - cp);
        if (len >= sizeof buf) {
            TTY_DEBUG(VESK_DEBUG_ERROR, "devsearch entry %.*s too long", static_cast<int>(len), cp);
            continue;
        }
        std::memcpy(buf, cp, len);
        buf[len] = '\0';

        if (std::string_view(buf, len) == pts_entry) {
            // Pseudo-terminals live at a name made from their minor number,
            // so one stat replaces a scan of the whole directory.
            const int n = std::snprintf(buf, sizeof buf, "%spts/%u", "/dev/", dev_minor(rdev));
            if (n < 0 || static_cast<size_t>(n) >= sizeof buf) {
                TTY_DEBUG(VESK_DEBUG_ERROR, "devsearch entry %spts/%u too long", "/dev/",
                          dev_minor(rdev));
                continue;
            }
            ret = search_step([&] { return vesk_dev_check(rdev, buf, name, namelen); },
                              step_errno);
        } else {
            ret = search_step([&] { return vesk_ttyname_scan(buf, rdev, name, namelen); },
                              step_errno);
            // Out of memory for a directory stream: later ones would fail too.
            if (ret == nullptr && step_errno == ENOMEM)
                break;
        }
        if (ret != nullptr)
            break;
        unstored = unstored || step_errno == ERANGE;
        step_said = step_said || step_errno != 0;
    }
    if (ret == nullptr && unstored)
        errno = ERANGE;
    else if (ret == nullptr && !step_said)
        errno = ENOENT;
    return tr.ret_str(ret);
}

extern "C" char *vesk_ttyname_scan(const char *dir, dev_t rdev, char *name,
                                   size_t namelen) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    if (dir == nullptr || *dir == '\0') {
        errno = ENOENT;
        return tr.ret_str<char>(nullptr);
    }
    const vesk::dir_ptr d(opendir(dir));
    if (d == nullptr)
        return tr.ret_str<char>(nullptr);

    struct stat sb;
    if (fstat(dirfd(d.get()), &sb) == -1) {
        TTY_DEBUG(VESK_DEBUG_ERROR, "unable to fstat %s", dir);
        return tr.ret_str<char>(nullptr);
    }
    // Anyone could plant a link to our terminal (or another) there.
    if ((sb.st_mode & S_IWOTH) != 0) {
        TTY_DEBUG(VESK_DEBUG_ERROR, "ignoring world-writable directory %s", dir);
        errno = ENOENT;
        return tr.ret_str<char>(nullptr);
    }
    TTY_DEBUG(VESK_DEBUG_INFO, "scanning for dev %u in %s", dev_u32(rdev), dir);

    // The prefix is dir with its trailing slashes collapsed into one, so
    // "/dev/" and "/dev" both give "/dev/" and "///" gives "/".
    size_t prefix_len = std::strlen(dir);
    while (prefix_len > 0 && dir[prefix_len - 1] == '/')
        prefix_len--;
    if (prefix_len + 1 >= path_buf_size) {
        errno = ERANGE;
        return tr.ret_str<char>(nullptr);
    }
    char pathbuf[path_buf_size];
    std::memcpy(pathbuf, dir, prefix_len);
    pathbuf[prefix_len++] = '/';

    for (const dirent *dp; (dp = readdir(d.get())) != nullptr;) {
        switch (scan_entry(dp, pathbuf, prefix_len, rdev, name, namelen)) {
        case entry_result::next:
            break;
        case entry_result::found:
            return tr.ret_str(name);
        case entry_result::unstored:
            return tr.ret_str<char>(nullptr);
        }
    }
    return tr.ret_str<char>(nullptr);
}

extern "C" char *vesk_dev_check(dev_t rdev, const char *devname, char *buf,
                                size_t buflen) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    struct stat sb;
    if (stat(devname, &sb) == 0 && S_ISCHR(sb.st_mode) && sb.st_rdev == rdev) {
        TTY_DEBUG(VESK_DEBUG_INFO, "comparing dev %u to %s: match!", dev_u32(rdev), devname);
        if (store_match(__func__, devname, buf, buflen))
            return tr.ret_str(buf);
    }
    TTY_DEBUG(VESK_DEBUG_INFO, "comparing dev %u to %s: no", dev_u32(rdev), devname);
    return tr.ret_str<char>(nullptr);
}
