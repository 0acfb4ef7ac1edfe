// SPDX-License-Identifier: MIT
// The policy module takes its debug files from the configuration: a Debug
// line for the program, handed to the module's registration glue, opens a
// debug file that the module's traces reach.  The glue consumes the list's
// records, so the configuration must stay sound afterwards.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include <vesk/conf.h>
#include <vesk/policy.h>

#include "test_support.hpp"
#include "util/compat.hpp"
#include "util/conf.hpp"

namespace {

using vesk::test::read_file;
using vesk::test::scratch_dir;

TEST(conf_policy, debug_line_reaches_the_policy_module)
{
    const char *saved_name = vesk::compat::getprogname();
    vesk::compat::setprogname("conf_policy_test");
    scratch_dir dir;
    const std::string log = dir.path("policy.log");
    const std::string conf =
        dir.write("vesk.conf", "Debug conf_policy_test " + log + " util@debug\n");
    ASSERT_EQ(vesk_conf_read_v1(conf.c_str(), CONF_TYPE_ALL), 1);

    vesk_debug_file_list *files = vesk_conf_debug_files_v1(vesk::compat::getprogname());
    ASSERT_NE(files, nullptr);
    ASSERT_NE(files->first, nullptr);
    ASSERT_TRUE(veskers_debug_register(vesk::compat::getprogname(), files));
    // The records were taken off the configuration's list, which is left
    // empty and well formed.
    EXPECT_EQ(files->first, nullptr);
    EXPECT_EQ(files->last, &files->first);

    EXPECT_EQ(hexchar("4f"), 0x4f);
    EXPECT_EQ(hexchar("zz"), -1);
    veskers_debug_deregister();

    const std::string text = read_file(log);
    EXPECT_NE(text.find("-> hexchar @ :"), std::string::npos) << text;
    EXPECT_NE(text.find("<- hexchar @ :"), std::string::npos) << text;
    EXPECT_NE(text.find(":= 79\n"), std::string::npos) << text;
    EXPECT_NE(text.find(":= -1\n"), std::string::npos) << text;

    // A reset and a second read work on the emptied entry: nothing is freed
    // twice, and the Debug line is there again.
    vesk::conf::vesk_conf_init(CONF_TYPE_ALL);
    ASSERT_EQ(vesk_conf_read_v1(conf.c_str(), CONF_TYPE_ALL), 1);
    files = vesk_conf_debug_files_v1(vesk::compat::getprogname());
    ASSERT_NE(files, nullptr);
    ASSERT_NE(files->first, nullptr);
    EXPECT_EQ(std::string(files->first->path), log);
    vesk::conf::vesk_conf_init(CONF_TYPE_ALL);
    vesk::compat::setprogname(saved_name);
}

} // namespace
