// SPDX-License-Identifier: MIT
// Heap set-up for big inputs, verify_logjson's one piece of allocator
// tuning.  The parser maps the tree's items in slabs of its own; the texts
// (names and strings) are one allocation each, and glibc keeps them in its
// fast bins when they are freed, until something makes it merge them all:
// a large allocation, or freeing a block of 64 KiB or more.  Releasing the
// tree after the writer's and the streams' buffers, and standard output's
// buffer made before any tree exists, keep that from happening while a
// file is checked (callgrind on the benchmark's 8 MB logs: 5.8% fewer
// instructions on both).  Faulting in the heap of a big input's texts in
// 4 KiB pages, one fault at a time as it grows, costs a little more: on the
// benchmark's 64 MB logs 18,000 and 23,000 faults against some 600 with
// the heap grown at once in huge pages, and 4% and 1% more CPU time
// (medians of 11 runs by turns: 274 ms against 264, 399 against 394), for
// under 1 MiB less at the peak.  Only resident pages count against
// memory, so a guess too large costs address space, not memory.
//
// The heap set-up is glibc's: its allocator grows one heap with brk and
// takes M_TOP_PAD.  Android's C library, the target's, offers neither (its
// allocator maps its own regions), so there only the buffer is set up and
// the texts are faulted in as they grow; the program's result is the same.
#include "heap_for_big_input.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

void heap_for_big_input(int fd) noexcept
{
    static bool out_ready = false;
    if (!out_ready) {
        static char out_buf[BUFSIZ];
        std::setvbuf(stdout, out_buf, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, sizeof(out_buf));
        out_ready = true;
    }
#if defined(__GLIBC__) && defined(M_TOP_PAD) && defined(MADV_HUGEPAGE)
    constexpr off_t BIG_INPUT = 8 << 20;
    constexpr size_t HUGE_PAGE = 2 << 20;
    constexpr size_t MAX_PAD = size_t(1) << 30;
    constexpr size_t PROBE = 64 << 10;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < BIG_INPUT)
        return;
    // The texts of an I/O-log description take about as much as the file
    // (with the allocator's headers and rounding); twice leaves room.
    size_t pad = size_t(st.st_size) * 2;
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
