// SPDX-License-Identifier: MIT
// The terminal lookup's reading of the kernel's status file, on a file of
// any content, through the seam its tests use.  A found name must fit the
// buffer and be terminated; a failure must set errno.  The device search
// that follows a non-zero terminal number runs over this machine's /dev.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.hpp"
#include "tty/status.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static vesk::fuzz::scratch_file file;
    const char *path = file.write(data, size);
    for (size_t namelen : {size_t(4096), size_t(10), size_t(1)}) {
        char name[4096];
        std::memset(name, 'x', sizeof name);
        errno = 0;
        char *got = vesk::tty::ttyname_from_status(path, name, namelen);
        if (got == nullptr) {
            if (errno == 0)
                std::abort();
        } else if (got != name || std::memchr(name, '\0', namelen) == nullptr) {
            std::abort();
        }
    }
    return 0;
}
