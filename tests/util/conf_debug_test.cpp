// SPDX-License-Identifier: MIT
// A configuration's Debug line turns on a real debug file: the program
// registers with the list the reader built for it, and the reader's own
// debug messages and traces land in that file as its settings select.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include <vesk/conf.h>
#include <vesk/debug.h>

#include "test_support.hpp"
#include "debug_capture.hpp"
#include "util/compat.hpp"
#include "util/conf.hpp"

namespace {

using vesk::test::capture_stderr;
using vesk::test::read_file;
using vesk::test::scratch_dir;

// Lines a reader of the second file writes to the debug log, with the
// priority each is written at.
enum class pri { err, warn, info, trace };

struct expected_line {
    pri priority;
    std::string text;
};

TEST(conf_debug, debug_line_turns_on_a_debug_file)
{
    struct settings_case {
        const char *settings;
        bool err, warn, info, trace;
    };
    constexpr settings_case cases[] = {
        {"util@info", true, true, true, false},
        {"util@warn", true, true, false, false},
        {"all@debug", true, true, true, true},
        {"netif@debug", false, false, false, false},
    };
    const char *saved_name = vesk::compat::getprogname();
    vesk::compat::setprogname("conf_debug_test");
    scratch_dir dir;
    const std::string second = dir.write("second.conf", "Bogus line here\n"
                                                        "Path nowhere /x\n"
                                                        "Path noexec\n"
                                                        "Set max_groups 0\n"
                                                        "Set group_source static\n"
                                                        "Set probe_interfaces maybe\n");
    const std::vector<expected_line> want = {
        {pri::trace, "-> vesk_conf_read_v1 @ :"},
        {pri::warn, "vesk_conf_read_v1: " + second + ":1: unsupported entry: Bogus line here"},
        {pri::trace, "-> parse_path @ :"},
        {pri::warn, "parse_path: " + second + ":2: unknown path nowhere /x"},
        {pri::info, "parse_path: " + second + ":3: Path noexec (none)"},
        {pri::err, "parse_variable: " + second + ":4: Set max_groups 0"},
        {pri::trace, "<- set_var_group_source @ :"},
        {pri::info, "parse_variable: " + second + ":5: Set group_source static"},
        // The boolean word is parsed before the setter's entry trace.
        {pri::trace, "-> vesk_strtobool_v1 @ :"},
        {pri::err, "invalid boolean value \"maybe\" @ vesk_strtobool_v1() :"},
        {pri::trace, "<- vesk_strtobool_v1 @ :"},
        {pri::trace, "-> set_var_probe_interfaces @ :"},
        {pri::err, "parse_variable: " + second + ":6: Set probe_interfaces maybe"},
        {pri::trace, "<- vesk_conf_read_v1 @ :"},
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.settings);
        vesk::conf::vesk_conf_init(CONF_TYPE_ALL);
        const std::string log = dir.path(std::string("debug.") + c.settings);
        const std::string first = dir.write(
            "first.conf", "Debug conf_debug_test " + log + " " + c.settings + "\n" +
                              "Debug other_program " + dir.path("other.log") + " all@debug\n");
        ASSERT_EQ(vesk_conf_read_v1(first.c_str(), CONF_TYPE_ALL), 1);

        vesk_debug_file_list *files = vesk_conf_debug_files_v1(vesk::compat::getprogname());
        ASSERT_NE(files, nullptr);
        const int slot = vesk_debug_register_v1(vesk::compat::getprogname(), nullptr, nullptr, files);
        ASSERT_GE(slot, 0);

        // Reading again frees the Debug entries the registration was made
        // from; the open debug file must not depend on them.
        int ret = -99;
        capture_stderr([&] { ret = vesk_conf_read_v1(second.c_str(), CONF_TYPE_ALL); });
        EXPECT_EQ(ret, 1);
        while (vesk_debug_deregister_v1(slot) > 0) {
        }

        const std::string text = read_file(log);
        size_t pos = 0;
        for (const auto &w : want) {
            const bool wanted = w.priority == pri::err    ? c.err
                                : w.priority == pri::warn ? c.warn
                                : w.priority == pri::info ? c.info
                                                          : c.trace;
            const size_t at = text.find(w.text, pos);
            if (wanted) {
                EXPECT_NE(at, std::string::npos) << "missing, or out of order: " << w.text;
                if (at != std::string::npos)
                    pos = at;
            } else {
                EXPECT_EQ(text.find(w.text), std::string::npos) << "not wanted: " << w.text;
            }
        }
        if (!c.err) {
            EXPECT_EQ(text, "");
        }
        // The other program's debug file was never opened.
        EXPECT_FALSE(std::filesystem::exists(dir.path("other.log")));
    }
    vesk::conf::vesk_conf_init(CONF_TYPE_ALL);
    vesk::compat::setprogname(saved_name);
}

TEST(conf_debug, only_a_line_that_is_no_directive_is_unsupported)
{
    // An empty logical line is skipped without a word; a line of one
    // character is as much an unsupported entry as a longer one.
    scratch_dir dir;
    const std::string conf = dir.write("vesk.conf", "Path noexec /a\n"
                                                    "\n"
                                                    "x\n");
    const std::string log = dir.path("debug.log");
    std::string text;
    {
        vesk::test::debug_files files("conf_debug_test", {{log, "util@warn"}}, false);
        ASSERT_TRUE(files.registered()) << "cannot register a debug instance";
        EXPECT_EQ(vesk_conf_read_v1(conf.c_str(), CONF_TYPE_ALL), 1);
        text = read_file(log);
    }
    vesk::conf::vesk_conf_init(CONF_TYPE_ALL);

    size_t warnings = 0;
    for (size_t at = text.find("unsupported entry"); at != std::string::npos;
         at = text.find("unsupported entry", at + 1))
        warnings++;
    EXPECT_EQ(warnings, 1u) << text;
    EXPECT_NE(text.find("vesk_conf_read_v1: " + conf + ":3: unsupported entry: x\n"),
              std::string::npos)
        << text;
}

} // namespace
