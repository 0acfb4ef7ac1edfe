// SPDX-License-Identifier: MIT
// A broken decoder for testing verify_hexpair: rejects every text, so 512
// of the 515 cases fail.
#include <vesk/policy.h>

extern "C" int hexchar(const char *) noexcept
{
    return -1;
}
