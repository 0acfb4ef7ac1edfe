// SPDX-License-Identifier: MIT
// What every check program does first: settles the name it reports under,
// and arranges for its standard output and error to be checked at exit.
#pragma once

namespace vesk::checks {

// Settles the program name from argv[0], or from fixed_name when the
// argument vector is empty or its first element is the empty text (what
// Linux passes a program started with no arguments at all).  Then registers
// the check of the standard streams at exit: standard output is flushed and
// closed, and when either fails (a full disk, a closed descriptor) the
// program prints "write error" with the reason as a warning and exits with
// status 1; then standard error is flushed and checked, and when a write to
// it failed the program exits with status 1 without a word.  Output that
// was lost thus never passes as success.  Returns the settled name, which
// lives as long as the process.
const char *start_check_program(int argc, char *const argv[], const char *fixed_name) noexcept;

} // namespace vesk::checks
