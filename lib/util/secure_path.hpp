// SPDX-License-Identifier: MIT
// The checks behind vesk_secure_path, for callers that already hold a file
// status record (such as the one of a descriptor they opened).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace vesk {

// Applies the type, owner, others-write and group-write checks, in that
// order, to st; returns the SECURE_PATH code of the first that fails.
int secure_status(const struct stat &st, unsigned int type, uid_t uid, gid_t gid) noexcept;

} // namespace vesk
