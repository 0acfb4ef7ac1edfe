// Scratch directories, files and standard-error capture for the tests of the
// line reader, the path check and the configuration reader.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "test_support.hpp"

namespace conf_test {

using vesk::test::capture_stderr;
using vesk::test::read_file;
using vesk::test::scratch_dir;

} // namespace conf_test
