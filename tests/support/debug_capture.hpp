// SPDX-License-Identifier: MIT
// Debug output for the tests of the modules that log: a debug instance
// registered with real files for the life of an object, and the files read
// back.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <vesk/debug.h>

#include "test_support.hpp"

namespace vesk::test {

// Frees the records of a debug file list, leaving it empty.  The registry
// copies what it needs, so the records may go right after registering.
inline void free_debug_files(vesk_debug_file_list &files)
{
    while (files.first != nullptr) {
        vesk_debug_file *f = files.first;
        vesk_debug_file_list_remove(&files, f);
        std::free(f->path);
        std::free(f->settings_text);
        std::free(f);
    }
}

// A debug instance of a program with one file per settings text, such as
// "util@warn", registered for the life of the object.  File i gets
// settings text i.
class debug_files {
  public:
    struct file {
        std::string path;
        std::string settings;
    };

    // A new empty file per settings text, in a scratch directory removed
    // at the end.
    debug_files(const char *program, const std::vector<std::string> &settings)
        : dir_(std::in_place), remove_(false)
    {
        for (const std::string &text : settings)
            files_.push_back({dir_->write(program + std::to_string(files_.size()), ""), text});
        start(program);
    }

    // The named files, created by the first line written to them; removed
    // at the end when remove is set, else left for the caller to read.
    debug_files(const char *program, std::vector<file> files, bool remove)
        : files_(std::move(files)), remove_(remove)
    {
        start(program);
    }

    ~debug_files()
    {
        if (instance_ >= 0)
            vesk_debug_deregister_v1(instance_);
        if (remove_) {
            for (const file &f : files_)
                unlink(f.path.c_str());
        }
    }
    debug_files(const debug_files &) = delete;
    debug_files &operator=(const debug_files &) = delete;

    bool registered() const { return instance_ >= 0; }
    const std::string &path(size_t i) const { return files_.at(i).path; }
    // Everything written to file i so far.
    std::string read(size_t i) const { return read_file(path(i)); }

  private:
    // Registers the files only when every settings text parsed.
    void start(const char *program)
    {
        vesk_debug_file_list list;
        vesk_debug_file_list_init(&list);
        bool parsed = true;
        for (const file &f : files_) {
            const std::string entry = f.path + " " + f.settings;
            if (vesk_debug_parse_flags_v1(&list, entry.c_str()) != 0) {
                ADD_FAILURE() << "cannot parse debug file entry \"" << entry << '"';
                parsed = false;
            }
        }
        if (parsed)
            instance_ = vesk_debug_register_v1(program, nullptr, nullptr, &list);
        free_debug_files(list);
    }

    std::optional<scratch_dir> dir_;
    std::vector<file> files_;
    bool remove_;
    int instance_ = -1;
};

} // namespace vesk::test
