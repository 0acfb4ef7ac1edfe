// SPDX-License-Identifier: MIT
// The status-file half of get_process_ttyname, open to the module's tests.
#pragma once

#include <cstddef>

namespace vesk::tty {

// The kernel's status file of the calling process.
inline constexpr const char *proc_status_path = "/proc/self/stat";

// Does all that get_process_ttyname does (and traces and logs under that
// name), but reads the status text from status_path.  get_process_ttyname
// passes proc_status_path; tests pass files of their own, since /proc cannot
// be made to produce a status of 1024 bytes or a malformed one.
char *ttyname_from_status(const char *status_path, char *name, size_t namelen) noexcept;

} // namespace vesk::tty
