// SPDX-License-Identifier: MIT
// verify_ttypath: resolves the controlling terminal by the library's own
// lookup and compares the answer with the C library's ttyname for standard
// input.  Prints one verdict line and exits with 1 on FAIL, else 0.
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <vesk/messages.h>
#include <vesk/tty.h>

#include "check_program.hpp"
#include "util/compat.hpp"

namespace {

enum class verdict { ok, skip, fail };

// Whether a and b are character devices with the same device number, as two
// names (say a link and its target) for one terminal are.
bool is_same_char_device(const char *a, const char *b)
{
    struct stat sa;
    struct stat sb;
    if (stat(a, &sa) == -1 || stat(b, &sb) == -1)
        return false;
    return S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

// own is the controlling terminal, libc whatever terminal is on standard
// input.  A lookup that found nothing where the C library found a terminal
// has failed; the reverse only means standard input is no terminal.
verdict decide(const char *own, const char *libc)
{
    if (own != nullptr && libc != nullptr) {
        if (std::strcmp(own, libc) == 0 || is_same_char_device(own, libc))
            return verdict::ok;
        return verdict::fail;
    }
    if (own == nullptr && libc == nullptr)
        return verdict::ok;
    return libc == nullptr ? verdict::skip : verdict::fail;
}

} // namespace

int main(int argc, char *argv[])
{
    vesk::checks::start_check_program(argc, argv, "verify_ttypath");

    static char buf[4096];
    const char *own = get_process_ttyname(buf, sizeof buf);
    const char *libc = ttyname(STDIN_FILENO);
    const char *own_text = own != nullptr ? own : "none";

    switch (decide(own, libc)) {
    case verdict::ok:
        std::printf("%s: OK (%s)\n", vesk::compat::getprogname(), own_text);
        return 0;
    case verdict::skip:
        std::printf("%s: SKIP (%s)\n", vesk::compat::getprogname(), own_text);
        return 0;
    case verdict::fail:
        std::printf("%s: FAIL %s (vesk) vs. %s (libc)\n", vesk::compat::getprogname(), own_text, libc);
        return 1;
    }
    return 1;
}
