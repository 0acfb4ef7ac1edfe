// SPDX-License-Identifier: MIT
// Heap set-up for big inputs, verify_logjson's one piece of allocator
// tuning.  Faulting a heap of a hundred megabytes and more in 4 KiB pages,
// one fault at a time as the tree grows, costs a good part of the run: on
// the benchmark's 64 MB logs, 38,000 and 58,000 faults against some 500
// and 3,000 this way, and a fifth more CPU time (medians of 7 runs by
// turns: 0.36 s against 0.28 s, 0.56 s against 0.43 s).  The price is
// memory: huge pages make whole 2 MiB stretches resident, some 5% to 10%
// more at the peak.  Only resident pages count against memory, so a guess
// too large costs address space, not memory.
//
// The set-up is glibc's: its allocator grows one heap with brk and takes
// M_TOP_PAD.  Android's C library, the target's, offers neither (its
// allocator maps its own regions), so there this does nothing and the tree
// is faulted in as it grows; the program's result is the same.
#include "heap_for_big_input.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

void heap_for_big_input(int fd) noexcept
{
#if defined(__GLIBC__) && defined(M_TOP_PAD) && defined(MADV_HUGEPAGE)
    constexpr off_t BIG_INPUT = 8 << 20;
    constexpr size_t HUGE_PAGE = 2 << 20;
    constexpr size_t MAX_PAD = size_t(1) << 30;
    constexpr size_t PROBE = 64 << 10;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < BIG_INPUT)
        return;
    // Trees of I/O-log descriptions take two to four times their text.
    size_t pad = size_t(st.st_size) * 4;
    pad = pad > MAX_PAD ? MAX_PAD : (pad + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    if (mallopt(M_TOP_PAD, int(pad)) == 0)
        return;
    // Allocate until the heap has grown by the pad, then give it back: the
    // room stays at the top of the heap for the tree.
    void *probes[8] = {};
    char *const start = static_cast<char *>(sbrk(0));
    char *end = start;
    for (void *&p : probes) {
        p = std::malloc(PROBE);
        end = static_cast<char *>(sbrk(0));
        if (p == nullptr || size_t(end - start) >= pad)
            break;
    }
    for (void *p : probes)
        std::free(p);
    const auto lo = (reinterpret_cast<uintptr_t>(start) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const auto hi = reinterpret_cast<uintptr_t>(end) & ~(HUGE_PAGE - 1);
    if (hi > lo)
        madvise(reinterpret_cast<void *>(lo), hi - lo, MADV_HUGEPAGE);
#else
    (void)fd;
#endif
}
