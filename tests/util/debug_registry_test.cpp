// SPDX-License-Identifier: MIT
// Debug instances, their slots and reference counts, settings texts, debug
// file creation and the descriptor set.
#include <array>
#include <cctype>
#include <climits>
#include <span>
#include <string>
#include <sys/wait.h>

#include "debug_fixture.hpp"
#include "util/compat.hpp"

namespace {

using vesk::test::capture_stderr;

// One character per priority crit..debug: '1' where a message is wanted.
std::string wanted_row(unsigned subsys)
{
    std::string row;
    // The priorities run from VESK_DEBUG_CRIT up to VESK_DEBUG_DEBUG as consecutive values, eight
    // in all, so util@info gives the row "11111100".
    for (unsigned prio = VESK_DEBUG_CRIT; prio <= VESK_DEBUG_DEBUG; prio++)
        row += vesk_debug_wanted_v1(subsys | prio) ? '1' : '0';
    return row;
}

// A settings text and the wanted rows it must produce for util and args.
struct settings_case {
    const char *settings;
    const char *util; // wanted row for util, crit..debug
    const char *args; // wanted row for args
};

class registry : public vesk::test::debug_fixture {
  protected:
    // Registers a file with each case's settings in turn and checks what
    // the util and args subsystems then want.
    void expect_rows(std::span<const settings_case> cases)
    {
        // Each case gets its own registration and is deregistered at once; deregistering returns 0
        // as the only reference goes, so one case's settings never carry over to the next.
        for (const auto &c : cases) {
            SCOPED_TRACE(c.settings);
            const int slot = reg_file("prog", "log", c.settings);
            ASSERT_GE(slot, 0);
            EXPECT_EQ(wanted_row(VESK_DEBUG_UTIL), c.util);
            EXPECT_EQ(wanted_row(VESK_DEBUG_ARGS), c.args);
            EXPECT_EQ(vesk_debug_deregister_v1(slot), 0);
            // The slot was deregistered by hand, so it is dropped from slots_ and not handled
            // again.
            slots_.clear();
        }
    }
};

// The descriptor this process has open on file, or -1.
int open_descriptor_of(const std::string &file)
{
    // Scans descriptors 0 to 1023 through Linux's /proc/self/fd links. readlink adds no
    // terminator, so the text is built from its returned length, and the file's path must equal
    // the link text exactly.
    for (int fd = 0; fd < 1024; fd++) {
        char link[PATH_MAX];
        const std::string proc = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = readlink(proc.c_str(), link, sizeof(link) - 1);
        if (n > 0 && std::string(link, size_t(n)) == file)
            return fd;
    }
    return -1;
}

TEST_F(registry, null_file_list_registers_nothing)
{
    // With no file list, the call returns VESK_DEBUG_INSTANCE_INITIALIZER and records nothing: the
    // name is not found and no instance is active.
    EXPECT_EQ(vesk_debug_register_v1("prog", nullptr, nullptr, nullptr),
              VESK_DEBUG_INSTANCE_INITIALIZER);
    EXPECT_EQ(vesk_debug_get_instance_v1("prog"), -1);
    EXPECT_EQ(vesk_debug_get_active_instance_v1(), -1);
}

TEST_F(registry, caller_table_without_ids_fails)
{
    // A table of the caller's own needs an array to receive the ids; passing null instead fails
    // with VESK_DEBUG_INSTANCE_ERROR and registers nothing.
    static const char *const table[] = {"alias", nullptr};
    EXPECT_EQ(vesk_debug_register_v1("prog", table, nullptr, &files_), VESK_DEBUG_INSTANCE_ERROR);
    EXPECT_EQ(vesk_debug_get_instance_v1("prog"), -1);
}

TEST_F(registry, same_program_twice_shares_the_instance)
{
    const int slot = reg_file("prog", "log", "util@info");
    ASSERT_GE(slot, 0);
    // A second registration of the same program name returns the same slot and counts one more
    // reference.
    EXPECT_EQ(reg_file("prog", "log", "util@info"), slot);
    EXPECT_EQ(vesk_debug_get_instance_v1("prog"), slot);
    EXPECT_EQ(vesk_debug_get_active_instance_v1(), slot);

    // Each registration opened the file again: every line arrives twice.
    vesk_debug_printf2_v1("f", "", 1, VESK_DEBUG_UTIL | VESK_DEBUG_INFO, "hello");
    EXPECT_EQ(messages("log"), (std::vector<std::string>{"hello", "hello"}));

    // The first deregistration keeps the instance but deactivates it.
    EXPECT_EQ(vesk_debug_deregister_v1(slot), 1);
    EXPECT_EQ(vesk_debug_get_active_instance_v1(), -1);
    EXPECT_EQ(vesk_debug_get_instance_v1("prog"), slot);
    EXPECT_EQ(vesk_debug_deregister_v1(slot), 0);
    EXPECT_EQ(vesk_debug_get_instance_v1("prog"), -1);
    EXPECT_EQ(vesk_debug_deregister_v1(slot), -1);
}

TEST_F(registry, slots_fill_up_and_the_highest_free_one_is_reused)
{
    if (!registry_is_fresh())
        GTEST_SKIP() << "counts slots: needs a fresh process (run it through ctest)";
    // Eleven names: one more than the ten slots allowed, as the error text below shows.
    const std::array<const char *, 11> names = {"p0", "p1", "p2", "p3", "p4", "p5",
                                                "p6", "p7", "p8", "p9", "p10"};
    for (int i = 0; i < VESK_DEBUG_INSTANCE_MAX; i++)
        ASSERT_EQ(reg(names[size_t(i)]), i);

    int slot = 0;
    // The eleventh registration fails with a message on stderr and leaves slot 9, the last one
    // registered, active.
    const std::string err = capture_stderr([&] { slot = reg(names[10]); });
    EXPECT_EQ(slot, VESK_DEBUG_INSTANCE_ERROR);
    EXPECT_EQ(err, std::string(vesk::compat::getprogname()) + ": too many debug instances (max 10)\n");
    EXPECT_EQ(vesk_debug_get_active_instance_v1(), 9);

    EXPECT_EQ(vesk_debug_deregister_v1(3), 0);
    EXPECT_EQ(vesk_debug_deregister_v1(5), 0);
    // With slots 3 and 5 freed, the next registration takes 5, the higher one, and the one after
    // it takes 3.
    EXPECT_EQ(reg(names[10]), 5);
    EXPECT_EQ(reg("another"), 3);
}

TEST_F(registry, deregistering_the_last_slot_lowers_it)
{
    if (!registry_is_fresh())
        GTEST_SKIP() << "counts slots: needs a fresh process (run it through ctest)";
    ASSERT_EQ(reg("a"), 0);
    ASSERT_EQ(reg("b"), 1);
    ASSERT_EQ(reg("c"), 2);

    // A lower slot leaves the last slot alone: 2 can still be made active.
    EXPECT_EQ(vesk_debug_deregister_v1(1), 0);
    vesk_debug_set_active_instance_v1(2);
    EXPECT_EQ(vesk_debug_get_active_instance_v1(), 2);

    // Deregistering slot 2 lowers the last slot to 1 (empty, not skipped).
    EXPECT_EQ(vesk_debug_deregister_v1(2), 0);
    // Slot 1 is now the last slot and in range though empty, so it can be made active. The call
    // returns the previously active index, -1 here, because deregistering slot 2 deactivated it.
    EXPECT_EQ(vesk_debug_set_active_instance_v1(1), -1);
    EXPECT_EQ(vesk_debug_get_active_instance_v1(), 1);
    // Slot 2 now lies past the last slot, so the call only returns the current index, 1, and
    // changes nothing.
    EXPECT_EQ(vesk_debug_set_active_instance_v1(2), 1);
    EXPECT_EQ(vesk_debug_get_active_instance_v1(), 1);

    // An index out of range gives a message naming the highest slot; an empty slot within range
    // fails without one.
    const std::string err = capture_stderr([] { EXPECT_EQ(vesk_debug_deregister_v1(2), -1); });
    EXPECT_EQ(err, std::string(vesk::compat::getprogname()) +
                       ": vesk_debug_deregister_v1: invalid instance ID 2, max 1\n");
    EXPECT_EQ(vesk_debug_deregister_v1(1), -1); // empty slot, no message
}

TEST_F(registry, set_active_instance_ignores_numbers_out_of_range)
{
    if (!registry_is_fresh())
        GTEST_SKIP() << "counts slots: needs a fresh process (run it through ctest)";
    ASSERT_EQ(reg("a"), 0);
    // With only slot 0 registered, -2, 1 and 10 all lie outside -1..0: each call returns the
    // active index 0 and leaves it in place, and only -1 deactivates.
    for (int n : {-2, 1, 10}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(vesk_debug_set_active_instance_v1(n), 0);
        EXPECT_EQ(vesk_debug_get_active_instance_v1(), 0);
    }
    EXPECT_EQ(vesk_debug_set_active_instance_v1(-1), 0);
    EXPECT_EQ(vesk_debug_get_active_instance_v1(), -1);
}

TEST_F(registry, settings_texts)
{
    // Entries that name the same subsystem combine to the widest priority rather than the last
    // one, so util@debug,util@err still wants everything. Empty entries are skipped. An entry
    // without '@', with an unknown name on either side, with a second '@' or with an empty side
    // adds nothing.
    const settings_case cases[] = {
        {"util@info", "11111100", "00000000"},
        {"all@debug", "11111111", "11111111"},
        {"UTIL@INFO", "11111100", "00000000"},
        {"Util@Crit", "10000000", "00000000"},
        {"util", "00000000", "00000000"},
        {"util@loud", "00000000", "00000000"},
        {"nosuch@info", "00000000", "00000000"},
        {"util@debug,util@err", "11111111", "00000000"},
        {"util@err,all@warn", "11100000", "11100000"},
        {",,args@notice,,util@diag,", "11111000", "11110000"},
        {"util@info@x", "00000000", "00000000"},
        {"@info,all@", "00000000", "00000000"},
    };
    expect_rows(cases);
}

// Subsystem and priority names match in any letter case as in the "C"
// locale, whatever the program's locale: in a Turkish one "I" lowers to a
// dotless i, so a locale-following comparison (strcasecmp) matches neither
// "UTIL" with "util" nor "INFO" with "info".
TEST_F(registry, settings_match_as_in_the_c_locale_whatever_the_locale)
{
    // turkish_locale switches the process to a Turkish locale built from files under
    // path("locales"), and gives a skip reason when it cannot.
    const vesk::test::turkish_locale turkish(path("locales"));
    if (!turkish.skip_reason().empty())
        GTEST_SKIP() << turkish.skip_reason();
    // Checks the premise: under this locale, tolower turns 'I' into something other than 'i'.
    ASSERT_NE(std::tolower('I'), 'i') << "the locale is not the Turkish one";

    const settings_case cases[] = {
        {"UTIL@info", "11111100", "00000000"},
        {"util@INFO", "11111100", "00000000"},
        {"ALL@DIAG", "11111000", "11111000"},
    };
    expect_rows(cases);
}

TEST_F(registry, levels_outside_the_subsystems_are_never_wanted)
{
    // all@debug covers every subsystem of the default table and nothing beyond it.
    ASSERT_GE(reg_file("prog", "log", "all@debug"), 0);
    EXPECT_FALSE(vesk_debug_wanted_v1(VESK_DEBUG_DEBUG));      // no subsystem
    EXPECT_FALSE(vesk_debug_wanted_v1((15u << 6) | VESK_DEBUG_CRIT)); // past utmp
    EXPECT_TRUE(vesk_debug_wanted_v1(VESK_DEBUG_UTMP | VESK_DEBUG_CRIT));
}

TEST_F(registry, caller_table_gets_ids_and_settings_follow_them)
{
    static const char *const table[] = {"alias", "event", "util", "zeta", nullptr};
    // The ids start as 1 so the test shows that every one is overwritten.
    unsigned int ids[4] = {1, 1, 1, 1};
    add_file("log", "alias@info,all@warn");
    ASSERT_GE(reg("mod", table, ids), 0);
    // Names in the default table keep their default ids, (j + 1) * 64 for entry j as a later test
    // shows, so event gets 256 and util 832. The other names are numbered on from 960 in table
    // order.
    EXPECT_EQ(ids[0], 960u);
    EXPECT_EQ(ids[1], 256u);
    EXPECT_EQ(ids[2], 832u);
    EXPECT_EQ(ids[3], 1024u);

    // alias@info gives alias everything up to info; all@warn reaches every other id in the table
    // and adds nothing above warn for alias.
    EXPECT_EQ(wanted_row(960), "11111100");
    EXPECT_EQ(wanted_row(256), "11100000");
    EXPECT_EQ(wanted_row(832), "11100000");
    EXPECT_EQ(wanted_row(1024), "11100000");
    // Index 0 (args) and the rest of the defaults are not in the table.
    EXPECT_EQ(wanted_row(VESK_DEBUG_ARGS), "00000000");
    EXPECT_EQ(wanted_row(VESK_DEBUG_EXEC), "00000000");
    EXPECT_EQ(wanted_row(1088), "00000000"); // past the highest id
}

TEST_F(registry, registering_again_hands_out_the_ids)
{
    static const char *const table[] = {"alias", "util", nullptr};
    unsigned int first[2] = {0, 0};
    // The second caller's ids start as 7, so the copy into them is visible.
    unsigned int second[2] = {7, 7};
    const int slot = reg("mod", table, first);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(reg("mod", table, second), slot);
    EXPECT_EQ(second[0], 960u);
    EXPECT_EQ(second[1], 832u);

    // First registered on the default table without ids: a later caller
    // that asks for them gets the default ids.
    const int dslot = reg("plain");
    ASSERT_GE(dslot, 0);
    std::array<unsigned int, 14> dids{};
    // The default table has 14 entries, and entry j has id (j + 1) * 64, so the ids run from 64 to
    // 896.
    EXPECT_EQ(reg("plain", vesk_debug_default_subsystems, dids.data()), dslot);
    for (size_t j = 0; j < dids.size(); j++)
        EXPECT_EQ(dids[j], (j + 1) * 64) << j;
}

TEST_F(registry, registering_again_without_ids_copies_none)
{
    // First registered on the default table with ids of its own; a later
    // caller on the same table without an id array gets the same instance,
    // and the first caller's ids stay as they were.
    std::array<unsigned int, 14> ids{};
    const int slot = reg("prog", vesk_debug_default_subsystems, ids.data());
    ASSERT_GE(slot, 0);
    // A later caller on the same table with no id array gets the same slot.
    EXPECT_EQ(reg("prog"), slot);
    for (size_t j = 0; j < ids.size(); j++)
        EXPECT_EQ(ids[j], (j + 1) * 64) << j;
}

TEST_F(registry, missing_debug_file_is_created_private)
{
    // Under umask 022 a file created with mode 0644 would keep its group and other read bits; 0600
    // shows the file is created with no group or other permissions.
    const mode_t old_mask = umask(022);
    ASSERT_GE(reg_file("prog", "new.log", "util@info"), 0);
    umask(old_mask);
    struct stat st {};
    ASSERT_EQ(stat(path("new.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // The descriptor is recorded and kept from executed programs.
    const int fd = open_descriptor_of(path("new.log"));
    ASSERT_GE(fd, 0);
    unsigned char *fds = nullptr;
    // vesk_debug_get_fds_v1 hands out a bit set of debug descriptors, one bit per descriptor (byte
    // fd / 8, bit fd % 8), and its return is at least this descriptor.
    ASSERT_GE(vesk_debug_get_fds_v1(&fds), fd);
    ASSERT_NE(fds, nullptr);
    EXPECT_NE(fds[fd / 8] & (1 << (fd % 8)), 0);
    // FD_CLOEXEC has the descriptor closed across exec.
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

TEST_F(registry, new_debug_file_gets_group_0)
{
    // Only root can give a file group 0, so the test runs only as root.
    if (geteuid() != 0)
        GTEST_SKIP() << "changing a file's group to 0 needs root";
    ASSERT_GE(reg_file("prog", "root.log", "util@info"), 0);
    struct stat st {};
    ASSERT_EQ(stat(path("root.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, 0u);
}

TEST_F(registry, existing_debug_file_is_appended_to)
{
    {
        // The file has content before registration; the new line must follow it rather than
        // replace it.
        std::ofstream out(path("old.log"));
        out << "earlier line\n";
    }
    ASSERT_GE(reg_file("prog", "old.log", "util@info"), 0);
    vesk_debug_printf2_v1("f", "", 1, VESK_DEBUG_UTIL | VESK_DEBUG_INFO, "later");
    const auto raw = raw_lines("old.log");
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[0], "earlier line");
    // The first 16 characters of the raw line are not compared; from there on it must be the
    // fixture's line prefix followed by the message.
    EXPECT_EQ(raw[1].substr(16), line_prefix() + "later");
}

TEST_F(registry, unopenable_file_is_skipped_with_a_warning)
{
    // The missing directory makes the first file fail to open. Registration still succeeds with
    // the second file and warns on stderr with the path and the error text.
    add_file("nodir/x.log", "all@debug");
    add_file("good.log", "all@debug");
    int slot = -5;
    const std::string err = capture_stderr([&] { slot = reg("prog"); });
    ASSERT_GE(slot, 0);
    EXPECT_EQ(err, std::string(vesk::compat::getprogname()) + ": " + path("nodir/x.log") +
                       ": No such file or directory\n");
    vesk_debug_printf2_v1("f", "", 1, VESK_DEBUG_UTIL | VESK_DEBUG_INFO, "still here");
    EXPECT_EQ(messages("good.log"), std::vector<std::string>{"still here"});
}

TEST_F(registry, every_file_failing_leaves_an_active_silent_instance)
{
    // The only file cannot be opened: the instance still gets a slot and becomes active, but
    // nothing is wanted.
    add_file("nodir/x.log", "all@debug");
    int slot = -5;
    capture_stderr([&] { slot = reg("prog"); });
    ASSERT_GE(slot, 0);
    EXPECT_EQ(vesk_debug_get_active_instance_v1(), slot);
    EXPECT_FALSE(vesk_debug_wanted_v1(VESK_DEBUG_UTIL | VESK_DEBUG_CRIT));
}

TEST_F(registry, parse_flags_entries)
{
    struct entry_case {
        const char *entry;
        int result;
        const char *path; // null: nothing added
        const char *settings;
    };
    // vesk_debug_parse_flags_v1 returns 1 for an empty entry, a relative path, or a path with no
    // whitespace after it, and 0 otherwise. An entry is added only when non-blank settings follow
    // the whitespace after the path. The settings text runs to the end of the entry, inner and
    // trailing spaces included.
    const entry_case cases[] = {
        {"relative/path util@info", 1, nullptr, nullptr},
        {"/tmp/x", 1, nullptr, nullptr},
        {"/tmp/x   ", 0, nullptr, nullptr},
        {"/tmp/x \t ", 0, nullptr, nullptr},
        {"/tmp/x  util@info", 0, "/tmp/x", "util@info"},
        {"/tmp/x\tall@debug,util@err ", 0, "/tmp/x", "all@debug,util@err "},
        {"/tmp/x util@info extra", 0, "/tmp/x", "util@info extra"},
        {"", 1, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(vesk_debug_parse_flags_v1(&files_, c.entry), c.result);
        if (c.path == nullptr) {
            EXPECT_EQ(files_.first, nullptr);
        } else {
            ASSERT_NE(files_.first, nullptr);
            EXPECT_STREQ(files_.first->path, c.path);
            EXPECT_STREQ(files_.first->settings_text, c.settings);
            EXPECT_EQ(files_.first->link.next, nullptr);
        }
        // clear_files empties the list so each row starts from nothing.
        clear_files();
    }
}

TEST_F(registry, parse_flags_keeps_configuration_order)
{
    // Entries are appended at the tail, in the order they are parsed.
    ASSERT_EQ(vesk_debug_parse_flags_v1(&files_, "/a x@info"), 0);
    ASSERT_EQ(vesk_debug_parse_flags_v1(&files_, "/b y@info"), 0);
    ASSERT_EQ(vesk_debug_parse_flags_v1(&files_, "/c z@info"), 0);
    std::string order;
    for (vesk_debug_file *f = files_.first; f != nullptr; f = f->link.next)
        order += f->path;
    EXPECT_EQ(order, "/a/b/c");
    // files_.last points at the link.next field of the last entry, where the next append writes.
    EXPECT_EQ(files_.last, &files_.first->link.next->link.next->link.next);
}

// Moving an output's descriptor past the bit set's capacity must grow the
// set; AddressSanitizer catches a write past its end.
TEST_F(registry, update_fd_moves_outputs_and_grows_the_set)
{
    ASSERT_GE(reg_file("prog", "log", "util@info"), 0);
    const int old_fd = open_descriptor_of(path("log"));
    ASSERT_GE(old_fd, 0);
    unsigned char *fds = nullptr;
    const int max_fd = vesk_debug_get_fds_v1(&fds);
    ASSERT_GE(max_fd, old_fd);

    const int new_fd = 300;
    // The output's descriptor is moved by hand first. vesk_debug_update_fd_v1 then has the debug
    // code clear old_fd's bit, set new_fd's and write through the new descriptor.
    ASSERT_EQ(dup2(old_fd, new_fd), new_fd);
    close(old_fd);
    vesk_debug_update_fd_v1(old_fd, new_fd);

    EXPECT_EQ(vesk_debug_get_fds_v1(&fds), max_fd); // the largest ever set stays
    ASSERT_NE(fds, nullptr);
    EXPECT_EQ(fds[old_fd / 8] & (1 << (old_fd % 8)), 0);
    EXPECT_NE(fds[new_fd / 8] & (1 << (new_fd % 8)), 0);

    // The instance now writes through descriptor 300 to the same file.
    vesk_debug_printf2_v1("f", "", 1, VESK_DEBUG_UTIL | VESK_DEBUG_INFO, "moved");
    EXPECT_EQ(messages("log"), std::vector<std::string>{"moved"});

    // A descriptor that is not a debug output is left alone.
    vesk_debug_update_fd_v1(old_fd, 301);
    vesk_debug_update_fd_v1(100000, 302);
    vesk_debug_get_fds_v1(&fds);
    // 301 / 8 is 37 and 301 % 8 is 5, so 3 << 5 tests bits 5 and 6 of byte 37: descriptors 301 and
    // 302.
    EXPECT_EQ(fds[301 / 8] & (3 << (301 % 8)), 0);
    vesk_debug_printf2_v1("f", "", 1, VESK_DEBUG_UTIL | VESK_DEBUG_INFO, "still there");
    EXPECT_EQ(messages("log"), (std::vector<std::string>{"moved", "still there"}));
}

TEST_F(registry, fork_child_writes_its_own_process_id)
{
    ASSERT_GE(reg_file("prog", "log", "util@info"), 0);
    // vesk_debug_fork_v1 returns 0 in the child and the child's id in the parent, as fork does.
    const pid_t child = vesk_debug_fork_v1();
    ASSERT_NE(child, -1);
    if (child == 0) {
        vesk_debug_printf2_v1("f", "", 1, VESK_DEBUG_UTIL | VESK_DEBUG_INFO, "from child");
        // _exit leaves without running the rest of the test or the fixture's teardown in the
        // child.
        _exit(0);
    }
    int status = 0;
    // The parent waits before writing, so the child's line comes first in the file.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    vesk_debug_printf2_v1("f", "", 1, VESK_DEBUG_UTIL | VESK_DEBUG_INFO, "from parent");
    const auto got = lines("log");
    ASSERT_EQ(got.size(), 2u);
    // The child's line carries the child's process id, so the prefix in the forked process
    // reflects its own id.
    EXPECT_EQ(got[0], line_prefix(child) + "from child");
    EXPECT_EQ(got[1], line_prefix() + "from parent");
}

} // namespace
