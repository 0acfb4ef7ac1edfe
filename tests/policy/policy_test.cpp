// SPDX-License-Identifier: MIT
// The policy module: the hex pair decoder and the module's debug glue.
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include <vesk/policy.h>

#include "debug_fixture.hpp"
#include "util/compat.hpp"

namespace {

using vesk::test::capture_stderr;

TEST(hexchar, pairs)
{
    struct pair_case {
        const char *text;
        int want;
    };
    const pair_case cases[] = {
        {"00", 0},   {"09", 9},     {"0a", 10},   {"0A", 10},  {"90", 144},   {"9f", 159},
        {"aF", 175}, {"Af", 175},   {"fe", 254},  {"ff", 255}, {"FF", 255},   {"abc", 171},
        {"AG", -1},  {"-1", -1},    {"", -1},     {"g0", -1},  {"0g", -1},    {"G0", -1},
        {"0G", -1},  {" 1", -1},    {"1 ", -1},   {"+1", -1},  {"0", -1},     {"/0", -1},
        {"0/", -1},  {":0", -1},    {"0:", -1},   {"@0", -1},  {"0@", -1},    {"`0", -1},
        {"0`", -1},  {"\x80" "0", -1}, {"0\x80", -1}, {"\xb0" "0", -1}, {"0\xe1", -1},
        {"\xff\xff", -1}, {"\xc1\xc1", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hexchar(c.text), c.want);
    }
}

// Every byte pair against a decoder written the slow way; bytes of 128 and
// above must fail however a plain char is signed.
TEST(hexchar, every_byte_pair)
{
    auto value = [](int c) -> int {
        const char *lower = "0123456789abcdef";
        const char *upper = "0123456789ABCDEF";
        for (int i = 0; i < 16; i++) {
            if (c == lower[i] || c == upper[i])
                return i;
        }
        return -1;
    };
    int wrong = 0;
    for (int c = 0; c < 256; c++) {
        for (int d = 0; d < 256; d++) {
            const char s[3] = {static_cast<char>(c), static_cast<char>(d), '\0'};
            const int want = value(c) < 0 || value(d) < 0 ? -1 : value(c) * 16 + value(d);
            if (hexchar(s) != want && ++wrong <= 10)
                ADD_FAILURE() << "bytes " << c << ", " << d << ": got " << hexchar(s)
                              << ", want " << want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The second character is read only when the first is a digit: a heap
// buffer of one byte shows any read past it to the address sanitizer.
TEST(hexchar, reads_no_further_than_the_first_bad_character)
{
    for (char first : {'\0', 'g', '\xff'}) {
        char *one = static_cast<char *>(std::malloc(1));
        ASSERT_NE(one, nullptr);
        *one = first;
        EXPECT_EQ(hexchar(one), -1);
        std::free(one);
    }
    char *two = static_cast<char *>(std::malloc(2));
    ASSERT_NE(two, nullptr);
    std::memcpy(two, "7e", 2); // no terminator: only two characters count
    EXPECT_EQ(hexchar(two), 0x7e);
    std::free(two);
}

class glue : public vesk::test::debug_fixture {
protected:
    void TearDown() override
    {
        // Undo what the module holds, then what the fixture registered.
        while (veskers_debug_refcnt > 0)
            veskers_debug_deregister();
        if (veskers_debug_instance >= 0)
            slots_.push_back(veskers_debug_instance);
        veskers_debug_instance = VESK_DEBUG_INSTANCE_INITIALIZER;
        debug_fixture::TearDown();
    }

    // Debug file records for the module: "name settings".
    void add(const std::string &name, const std::string &settings)
    {
        const std::string entry = path(name) + " " + settings;
        ASSERT_TRUE(veskers_debug_parse_flags(&files_, entry.c_str()));
    }

    // The lines of name with trace line numbers replaced by "N".
    std::vector<std::string> traces(const std::string &name) const
    {
        static const std::regex line_no(":[0-9]+");
        std::vector<std::string> out;
        for (const std::string &m : messages(name))
            out.push_back(std::regex_replace(m, line_no, ":N"));
        return out;
    }
};

TEST_F(glue, register_traces_and_releases)
{
    add("log", "util@trace,plugin@trace");
    ASSERT_TRUE(veskers_debug_register("veskers", &files_));
    EXPECT_EQ(files_.first, nullptr);
    EXPECT_EQ(files_.last, &files_.first);
    ASSERT_GE(veskers_debug_instance, 0);
    EXPECT_EQ(veskers_debug_refcnt, 1u);
    EXPECT_EQ(vesk_debug_get_active_instance_v1(), veskers_debug_instance);
    EXPECT_EQ(veskers_subsystem_ids[0], 960u);   // alias, not a default name
    EXPECT_EQ(veskers_subsystem_ids[14], 640u);  // plugin
    EXPECT_EQ(veskers_subsystem_ids[17], 832u);  // util
    EXPECT_EQ(veskers_subsystem_ids[16], 1728u); // sssd, the thirteenth new name

    EXPECT_EQ(hexchar("ab"), 171);
    EXPECT_EQ(hexchar("x"), -1);
    veskers_debug_deregister();
    EXPECT_EQ(veskers_debug_instance, VESK_DEBUG_INSTANCE_INITIALIZER);
    EXPECT_EQ(veskers_debug_refcnt, 0u);
    veskers_debug_deregister(); // nothing registered: does nothing

    EXPECT_EQ(traces("log"), (std::vector<std::string>{
                                 "-> hexchar @ :N",
                                 "<- hexchar @ :N := 171",
                                 "-> hexchar @ :N",
                                 "<- hexchar @ :N := -1",
                                 "-> veskers_debug_deregister @ :N",
                                 "<- veskers_debug_deregister @ :N",
                             }));
}

TEST_F(glue, registrations_are_counted)
{
    add("log", "plugin@trace");
    ASSERT_TRUE(veskers_debug_register("veskers", &files_));
    const int instance = veskers_debug_instance;

    // An empty list while the instance exists still counts.
    ASSERT_TRUE(veskers_debug_register("veskers", &files_));
    EXPECT_EQ(veskers_debug_refcnt, 2u);
    EXPECT_EQ(veskers_debug_instance, instance);

    // Parsing stops once the instance exists.
    EXPECT_TRUE(veskers_debug_parse_flags(&files_, (path("other") + " all@debug").c_str()));
    EXPECT_EQ(files_.first, nullptr);

    vesk_debug_set_active_instance_v1(-1);
    veskers_debug_deregister();
    EXPECT_EQ(veskers_debug_refcnt, 1u);
    EXPECT_EQ(veskers_debug_instance, instance);
    EXPECT_EQ(vesk_debug_get_instance_v1("veskers"), instance);
    vesk_debug_set_active_instance_v1(instance);
    veskers_debug_deregister();
    EXPECT_EQ(veskers_debug_refcnt, 0u);
    EXPECT_EQ(veskers_debug_instance, VESK_DEBUG_INSTANCE_INITIALIZER);
    EXPECT_EQ(vesk_debug_get_instance_v1("veskers"), -1);
    // The first release happened while no instance was active.
    EXPECT_EQ(traces("log"), (std::vector<std::string>{
                                 "-> veskers_debug_deregister @ :N",
                                 "<- veskers_debug_deregister @ :N",
                             }));
}

TEST_F(glue, framework_users_keep_the_instance)
{
    add("log", "plugin@info");
    ASSERT_TRUE(veskers_debug_register("veskers", &files_));
    const int instance = veskers_debug_instance;
    // Someone else registers the same program with the module's table.
    add_file("log", "plugin@info");
    ASSERT_EQ(reg("veskers", veskers_subsystem_names, veskers_subsystem_ids), instance);

    veskers_debug_deregister();
    EXPECT_EQ(veskers_debug_refcnt, 0u);
    EXPECT_EQ(veskers_debug_instance, instance);
    EXPECT_EQ(vesk_debug_get_instance_v1("veskers"), instance);
}

TEST_F(glue, release_without_registration_writes_only_the_entry)
{
    // An instance on the module's table that the module itself never
    // registered: the release traces its entry, then finds nothing to do.
    add_file("log", "plugin@trace");
    ASSERT_GE(reg("veskers", veskers_subsystem_names, veskers_subsystem_ids), 0);
    veskers_debug_deregister();
    EXPECT_EQ(traces("log"), std::vector<std::string>{"-> veskers_debug_deregister @ :N"});
}

TEST_F(glue, null_program_frees_the_list_and_registers_nothing)
{
    add("a", "all@debug");
    add("b", "all@debug");
    EXPECT_TRUE(veskers_debug_register(nullptr, &files_));
    EXPECT_EQ(files_.first, nullptr);
    EXPECT_EQ(files_.last, &files_.first);
    EXPECT_EQ(veskers_debug_instance, VESK_DEBUG_INSTANCE_INITIALIZER);
    EXPECT_EQ(veskers_debug_refcnt, 0u);
    EXPECT_EQ(vesk_debug_get_active_instance_v1(), -1);
    EXPECT_TRUE(veskers_debug_register("veskers", nullptr));
    EXPECT_EQ(veskers_debug_refcnt, 0u);
}

TEST_F(glue, framework_error_is_false_and_changes_nothing)
{
    if (!registry_is_fresh())
        GTEST_SKIP() << "counts slots: needs a fresh process (run it through ctest)";
    for (int i = 0; i < VESK_DEBUG_INSTANCE_MAX; i++)
        ASSERT_EQ(reg(("p" + std::to_string(i)).c_str()), i);
    add("log", "all@debug");
    bool ok = true;
    const std::string err = capture_stderr([&] { ok = veskers_debug_register("veskers", &files_); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, std::string(vesk::compat::getprogname()) + ": too many debug instances (max 10)\n");
    EXPECT_EQ(files_.first, nullptr);
    EXPECT_EQ(veskers_debug_instance, VESK_DEBUG_INSTANCE_INITIALIZER);
    EXPECT_EQ(veskers_debug_refcnt, 0u);
}

TEST_F(glue, parse_flags_results)
{
    EXPECT_TRUE(veskers_debug_parse_flags(&files_, "relative util@info"));
    EXPECT_EQ(files_.first, nullptr);
    EXPECT_TRUE(veskers_debug_parse_flags(&files_, "/tmp/x util@info"));
    ASSERT_NE(files_.first, nullptr);
    EXPECT_STREQ(files_.first->path, "/tmp/x");
    EXPECT_STREQ(files_.first->settings_text, "util@info");
}

} // namespace
