// SPDX-License-Identifier: MIT
// Readies the allocator before an input is parsed into a tree of millions
// of small texts: verify_logjson's one piece of allocator tuning, a speed
// measure and not part of what it checks (without it the result is the
// same, only slower).
#pragma once

// Call before the input open on fd is parsed.  The first call gives
// standard output a buffer of its own, in the usual buffering mode, so that
// its first output (the summary, after the last tree is released) need
// not make the allocator merge that tree's freed texts; for the same
// reason a caller releases each tree after the writer's and the streams'
// buffers.  For a big file it also grows the heap at once by what the
// texts are likely to need and asks for that range to be backed by huge
// pages, where the C library and the kernel offer this.
void heap_for_big_input(int fd) noexcept;
