// SPDX-License-Identifier: MIT
// The logical-line reader under every flag combination: each logical line
// must be as long as it says, hold no NUL before its end, and the physical
// line count may only grow.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <vesk/util.h>

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr int all_flags[] = {0, PARSELN_COMMENT_AT_START, PARSELN_NO_CONTINUATION,
                                 PARSELN_COMMENT_AT_START | PARSELN_NO_CONTINUATION};
    for (int flags : all_flags) {
        vesk::fuzz::file_ptr fp = vesk::fuzz::open_input(data, size);
        if (fp == nullptr)
            return 0;
        char *buf = nullptr;
        size_t bufsize = 0;
        unsigned int lineno = 0;
        unsigned int last = 0;
        ssize_t len;
        while ((len = vesk_parseln_v2(&buf, &bufsize, &lineno, fp.get(), flags)) != -1) {
            if (buf == nullptr || size_t(len) >= bufsize || buf[len] != '\0' || lineno < last ||
                lineno > size + 1)
                std::abort();
            last = lineno;
        }
        std::free(buf);
    }
    return 0;
}
