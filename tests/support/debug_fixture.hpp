// SPDX-License-Identifier: MIT
// Shared fixture for the debug framework's tests: debug files in a fresh
// temporary directory, registrations that are undone after each test, and
// the lines read back with their time piece checked and cut off.
#pragma once

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <vesk/debug.h>

#include "debug_capture.hpp"
#include "test_support.hpp"
#include "util/compat.hpp"

namespace vesk::test {

class debug_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        vesk_progname_init_v1("debug_test");
        ASSERT_FALSE(dir_.path().empty());
        vesk_debug_file_list_init(&files_);
    }

    void TearDown() override
    {
        // Highest first, so that each deregistration lowers the last slot.
        std::sort(slots_.rbegin(), slots_.rend());
        slots_.erase(std::unique(slots_.begin(), slots_.end()), slots_.end());
        for (int slot : slots_) {
            // Each registration took one reference; drop them all quietly.
            while (vesk_debug_deregister_v1(slot) > 0) {
            }
        }
        vesk_debug_set_active_instance_v1(-1);
        clear_files();
    }

    // Frees the records of the debug file list.
    void clear_files() { free_debug_files(files_); }

    // Whether no slot is in use or left behind: the last slot is -1 exactly
    // when no slot number can be made active.  Deregistering a lower slot
    // never lowers the last one, so a test that counts slots needs a fresh
    // process, as ctest gives each test.
    static bool registry_is_fresh()
    {
        const int before = vesk_debug_set_active_instance_v1(0);
        const bool fresh = vesk_debug_get_active_instance_v1() != 0;
        vesk_debug_set_active_instance_v1(before);
        return fresh;
    }

    std::string path(const std::string &name) const { return dir_.path(name); }

    // Adds a debug file record for name with settings to the list.
    void add_file(const std::string &name, const std::string &settings)
    {
        const std::string entry = path(name) + " " + settings;
        ASSERT_EQ(vesk_debug_parse_flags_v1(&files_, entry.c_str()), 0) << entry;
    }

    // Registers program with the list (then emptied) and remembers the slot
    // for clean-up.
    int reg(const char *program, const char *const subsystems[] = nullptr,
            unsigned int ids[] = nullptr)
    {
        const int slot = vesk_debug_register_v1(program, subsystems, ids, &files_);
        if (slot >= 0)
            slots_.push_back(slot);
        clear_files();
        return slot;
    }

    // Registers program with one debug file name and settings.
    int reg_file(const char *program, const std::string &name, const std::string &settings)
    {
        add_file(name, settings);
        return reg(program);
    }

    // The prefix every line carries after its time piece.
    static std::string line_prefix(pid_t pid = getpid())
    {
        return std::string(vesk::compat::getprogname()) + "[" + std::to_string(pid) + "] ";
    }

    // The raw lines of a debug file, without their newlines.
    std::vector<std::string> raw_lines(const std::string &name) const
    {
        std::ifstream in(path(name));
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }

    // The lines of a debug file after the time piece, which must look like
    // "Dec 13 09:10:48 ".
    std::vector<std::string> lines(const std::string &name) const
    {
        static const std::regex time_piece("[A-Z][a-z]{2} [ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] ");
        std::vector<std::string> out;
        for (const std::string &line : raw_lines(name)) {
            if (line.size() < 16 || !std::regex_match(line.substr(0, 16), time_piece)) {
                ADD_FAILURE() << "bad time piece in \"" << line << '"';
                out.push_back(line);
                continue;
            }
            out.push_back(line.substr(16));
        }
        return out;
    }

    // The messages of a debug file: the lines after the time piece and the
    // prefix of this process, which every line must carry.
    std::vector<std::string> messages(const std::string &name) const
    {
        const std::string prefix = line_prefix();
        std::vector<std::string> out;
        for (const std::string &line : lines(name)) {
            if (line.compare(0, prefix.size(), prefix) != 0) {
                ADD_FAILURE() << "line without \"" << prefix << "\": \"" << line << '"';
                out.push_back(line);
                continue;
            }
            out.push_back(line.substr(prefix.size()));
        }
        return out;
    }

    // Whole content of a debug file.
    std::string content(const std::string &name) const { return read_file(path(name)); }

    // The debug files' directory, removed with them after the test.
    scratch_dir dir_;
    vesk_debug_file_list files_{};
    std::vector<int> slots_;
};

} // namespace vesk::test
