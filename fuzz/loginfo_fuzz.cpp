// SPDX-License-Identifier: MIT
// The event-log record reader on any input: the description read into a
// record, then read again into the same filled record (every store must
// release what it replaces, which the leak checker sees), the record's
// texts and vectors walked whole, and the record released.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vesk/iolog.h>

#include "fuzz_support.hpp"

namespace {

// Touches every byte of a text, so that one not ended where it should be
// is read past its end.
size_t text_length(const char *text)
{
    return text != nullptr ? std::strlen(text) : 0;
}

size_t vector_length(char *const *vec)
{
    size_t n = 0;
    for (; vec != nullptr && vec[n] != nullptr; n++)
        text_length(vec[n]);
    return n;
}

// What holds for any record the reader leaves behind, whether it succeeded
// or not; a breach is a finding.
void check_record(const iolog_loginfo &li, bool ok)
{
    for (const char *text : {li.command, li.submitcwd, li.runchroot, li.runcwd, li.rungroup,
                             li.runuser, li.submithost, li.submituser, li.ttyname})
        text_length(text);
    const size_t argc = vector_length(li.runargv);
    vector_length(li.runenv);
    // A terminal size is stored only in 1..INT_MAX; a refused one leaves 0.
    if (li.lines < 0 || li.columns < 0)
        std::abort();
    // After a successful read, a command with arguments ends with them:
    // the command line is the command and runargv[1], ... after a blank.
    if (ok && li.command != nullptr && argc > 1) {
        std::string args;
        for (size_t i = 1; i < argc; i++)
            args.append(" ").append(li.runargv[i]);
        const std::string command = li.command;
        if (command.size() < args.size() ||
            command.compare(command.size() - args.size(), args.size(), args) != 0)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    iolog_loginfo li;
    iolog_loginfo_init(&li);
    std::string first_command;
    bool first_ok = false;
    for (int pass = 0; pass < 2; pass++) {
        vesk::fuzz::file_ptr fp = vesk::fuzz::open_input(data, size);
        if (fp == nullptr)
            break;
        const bool ok = iolog_parse_loginfo_json(fp.get(), "fuzz.json", &li);
        check_record(li, ok);
        // A description that was read whole reads the same into a filled
        // record: the command line is built again from the description, not
        // from what the record held.
        const std::string command = li.command != nullptr ? li.command : "";
        if (pass == 0) {
            first_ok = ok;
            first_command = command;
        } else if (ok != first_ok || (ok && command != first_command)) {
            std::abort();
        }
    }
    iolog_loginfo_free(&li);
    return 0;
}
