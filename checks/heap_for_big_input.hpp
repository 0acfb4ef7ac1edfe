// SPDX-License-Identifier: MIT
// Readies the heap before a big input is parsed into a tree of millions of
// small allocations.  A speed measure of verify_logjson, not part of what it
// checks: without it the result is the same, only slower.
#pragma once

// Looks at the size of the file open on fd; for a big one, grows the heap
// at once by what its tree is likely to need and asks for that range to be
// backed by huge pages.  Does nothing for a small file, or where the C
// library or the kernel does not offer this.
void heap_for_big_input(int fd) noexcept;
