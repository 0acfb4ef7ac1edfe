// SPDX-License-Identifier: MIT
// Compiled as C++14 by its project; a language level that comes with the
// package's targets would raise it.
#include <vesk/vesk.h>

static_assert(__cplusplus == 201402L, "the package changed the consumer's C++ level");

int cxx14_consumer()
{
    return vesk_strtonum_v1("1", 0, 1, nullptr) == 1 ? 0 : 1;
}
