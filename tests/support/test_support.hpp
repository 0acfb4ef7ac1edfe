// SPDX-License-Identifier: MIT
// Every helper the tests share, for a test that uses several: scratch files
// (files.hpp), standard error captured (capture.hpp), user-mode emulation
// (emulation.hpp), the child and program runner (run.hpp), a locale that is
// not ASCII's (locale.hpp) and a re-run under an allocation limit
// (allocation_limit.hpp).
#pragma once

#include "allocation_limit.hpp"
#include "capture.hpp"
#include "emulation.hpp"
#include "files.hpp"
#include "locale.hpp"
#include "run.hpp"
