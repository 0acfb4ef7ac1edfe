// SPDX-License-Identifier: MIT
// The configuration reader on files given by path: directives, kinds, the
// reset on a second read, the parsers and setters, the debug-file lookup,
// and hostile input.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <vesk/conf.h>
#include <vesk/util.h>

#include "test_support.hpp"
#include "util/compat.hpp"
#include "util/conf.hpp"

namespace {

using vesk::test::capture_stderr;
using vesk::test::scratch_dir;

// The package's folder under the configured install prefix.
constexpr const char *BUILTIN_NOEXEC = VESK_TEST_PKG_LIBEXEC_DIR "/vesk_noexec.so";
// The built-in plugin folder keeps its trailing slash, and expect_builtin_state compares the whole
// string, so the slash is part of what is checked.
constexpr const char *BUILTIN_PLUGIN_DIR = VESK_TEST_PKG_LIBEXEC_DIR "/";
// The built-in device search list, folders joined by colons; the rows whose Path name does not
// exactly match devsearch expect this value to stay.
constexpr const char *BUILTIN_DEVSEARCH = "/dev/pts:/dev/vt:/dev/term:/dev/zcons:/dev/pty:/dev/";

// Turns a C string that may be null into a std::string, so that EXPECT_EQ can compare a null
// getter result with a null want and print both. "(null)" stands for null, so a real value with
// that text would compare equal to null.
std::string opt(const char *s)
{
    return s != nullptr ? s : "(null)";
}

// The expected message of a table row: its one "%s" replaced by the path.
std::string with_path(std::string message, const std::string &path)
{
    const auto at = message.find("%s");
    if (at != std::string::npos)
        message.replace(at, 2, path);
    return message;
}

// Every test starts and ends on the built-in state, and sees its warnings
// under a fixed program name.
class conf : public testing::Test {
  protected:
    // Warnings start with the program name, so fixing it to "conf_test" makes the expected texts
    // exact. Resetting every kind before each test keeps one test's reads from reaching the next.
    void SetUp() override
    {
        saved_name_ = vesk::compat::getprogname();
        vesk::compat::setprogname("conf_test");
        vesk::conf::vesk_conf_init(CONF_TYPE_ALL);
    }
    // Undoes SetUp in reverse order: state back to the built-ins, then the name that was in force
    // before.
    void TearDown() override
    {
        vesk::conf::vesk_conf_init(CONF_TYPE_ALL);
        vesk::compat::setprogname(saved_name_);
    }

    // Writes text to a file and reads it with kinds; stderr goes to *err.
    int read_text(const std::string &text, int kinds = CONF_TYPE_ALL, std::string *err = nullptr,
                  const std::string &name = "vesk.conf")
    {
        // Returns the full path of the written file. Keeping it in path_ lets tables put it into
        // expected warnings through with_path. The same name is rewritten on each call unless
        // another is given.
        path_ = dir_.write(name, text);
        int ret = 0;
        std::string out = capture_stderr([&] { ret = vesk_conf_read_v1(path_.c_str(), kinds); });
        // Without an err to fill, any warning fails the test, so callers that expect silence need
        // not check stderr themselves.
        if (err != nullptr)
            *err = out;
        else
            EXPECT_EQ(out, "") << "unexpected warning";
        return ret;
    }

    scratch_dir dir_;
    std::string path_;

  private:
    // The name in force before SetUp, put back by TearDown.
    const char *saved_name_ = nullptr;
};

// The state that vesk_conf_init(CONF_TYPE_ALL) sets up: askpass and sesh unset, the other three
// paths built in, adaptive group source, max_groups at -1, the flags at their defaults, and both
// lists empty.
void expect_builtin_state()
{
    EXPECT_EQ(vesk_conf_askpass_path(), nullptr);
    EXPECT_EQ(vesk_conf_sesh_path(), nullptr);
    EXPECT_STREQ(vesk_conf_noexec_path(), BUILTIN_NOEXEC);
    EXPECT_STREQ(vesk_conf_plugin_dir_path(), BUILTIN_PLUGIN_DIR);
    EXPECT_STREQ(vesk_conf_devsearch_path(), BUILTIN_DEVSEARCH);
    EXPECT_EQ(vesk_conf_group_source(), GROUP_SOURCE_ADAPTIVE);
    EXPECT_EQ(vesk_conf_max_groups(), -1);
    EXPECT_EQ(vesk_conf_plugins()->first, nullptr);
    // An empty list's last holds the address of its own first field. That is the slot an append
    // fills, so a reset that left last pointing elsewhere would put the next entry in the wrong
    // place.
    EXPECT_EQ(vesk_conf_plugins()->last, &vesk_conf_plugins()->first);
    EXPECT_EQ(vesk_conf_debugging()->first, nullptr);
    EXPECT_EQ(vesk_conf_debugging()->last, &vesk_conf_debugging()->first);
    EXPECT_FALSE(vesk_conf_developer_mode());
    EXPECT_TRUE(vesk_conf_disable_coredump());
    EXPECT_TRUE(vesk_conf_probe_interfaces());
}

// A plain TEST without the fixture, so it sees the state the process starts with, not the one
// SetUp makes; the static defaults must match what vesk_conf_init sets.
TEST(conf_builtin, getters_without_a_file)
{
    // A fresh process, before any read or reset.
    expect_builtin_state();
}

// The state other modules' tests rely on: one read, then the getters.
TEST_F(conf, read_changes_the_paths_and_settings_others_use)
{
    // A read that applies its lines returns 1.
    EXPECT_EQ(read_text("Path devsearch /dev/pts:/tmp/dev\n"
                        "Path noexec /opt/lib/noexec.so\n"
                        "Set probe_interfaces false\n"),
              1);
    EXPECT_STREQ(vesk_conf_devsearch_path(), "/dev/pts:/tmp/dev");
    EXPECT_STREQ(vesk_conf_noexec_path(), "/opt/lib/noexec.so");
    EXPECT_FALSE(vesk_conf_probe_interfaces());
}

using path_getter = const char *(*)();

// Each row starts from the built-ins and reads a file of one or two lines. A name that is glued,
// shortened, lengthened or unknown leaves the built-in value in place without a warning, because
// read_text fails on any stderr output.
TEST_F(conf, path_lines)
{
    struct path_case {
        const char *desc;
        const char *text;
        path_getter getter;
        const char *want;
    };
    // These rows show that keyword and name are matched without regard to case, that blanks inside
    // the value stay while trailing blanks and tabs are cut, and that the last of several lines
    // for one path wins.
    const path_case cases[] = {
        {"plain", "Path noexec /opt/x.so\n", vesk_conf_noexec_path, "/opt/x.so"},
        {"keyword case ignored", "path noexec /opt/x.so\n", vesk_conf_noexec_path, "/opt/x.so"},
        {"name case ignored", "PATH NOEXEC /opt/x.so\n", vesk_conf_noexec_path, "/opt/x.so"},
        {"no value clears", "Path noexec\n", vesk_conf_noexec_path, nullptr},
        {"value is the rest of the line", "Path noexec /a b\n", vesk_conf_noexec_path, "/a b"},
        {"tabs and runs of blanks", "\tPath\t \tsesh \t /usr/bin/sesh  \t\n", vesk_conf_sesh_path,
         "/usr/bin/sesh"},
        {"askpass", "Path askpass /bin/ask\n", vesk_conf_askpass_path, "/bin/ask"},
        {"plugin_dir", "Path plugin_dir /p/\n", vesk_conf_plugin_dir_path, "/p/"},
        {"devsearch", "Path devsearch /dev/pts\n", vesk_conf_devsearch_path, "/dev/pts"},
        {"comment cut", "Path noexec /x # the noexec\n", vesk_conf_noexec_path, "/x"},
        {"continued line", "Path noexec \\\n  /joined\n", vesk_conf_noexec_path, "/joined"},
        {"CR-LF", "Path noexec /crlf\r\n", vesk_conf_noexec_path, "/crlf"},
        {"no final newline", "Path noexec /last", vesk_conf_noexec_path, "/last"},
        {"later line wins", "Path noexec /1\nPath noexec /2\n", vesk_conf_noexec_path, "/2"},
        {"cleared then set", "Path noexec\nPath noexec /3\n", vesk_conf_noexec_path, "/3"},
        {"keyword glued to name", "Pathnoexec /x\n", vesk_conf_noexec_path, BUILTIN_NOEXEC},
        {"keyword alone", "Path\n", vesk_conf_noexec_path, BUILTIN_NOEXEC},
        {"unknown name", "Path noexe /x\n", vesk_conf_noexec_path, BUILTIN_NOEXEC},
        {"longer name", "Path noexecs /x\n", vesk_conf_noexec_path, BUILTIN_NOEXEC},
        {"name prefix of row", "Path dev /x\n", vesk_conf_devsearch_path, BUILTIN_DEVSEARCH},
        {"commented out", "# Path noexec /x\n", vesk_conf_noexec_path, BUILTIN_NOEXEC},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        // A reset per row is needed because the fixture resets only once per test, and each row
        // expects the state left by its own lines alone.
        vesk::conf::vesk_conf_init(CONF_TYPE_ALL);
        EXPECT_EQ(read_text(c.text), 1);
        EXPECT_EQ(opt(c.getter()), opt(c.want));
    }
}

// What a setting reads back as, for the table below.
enum class setting { developer_mode, disable_coredump, probe_interfaces, group_source, max_groups };

// Maps each setting to an int so that one table covers flags, the group source and the number; a
// flag reads back as 0 or 1. The -99 is reached only for a value outside the enum.
int current(setting s)
{
    switch (s) {
    case setting::developer_mode:
        return vesk_conf_developer_mode();
    case setting::disable_coredump:
        return vesk_conf_disable_coredump();
    case setting::probe_interfaces:
        return vesk_conf_probe_interfaces();
    case setting::group_source:
        return vesk_conf_group_source();
    case setting::max_groups:
        return vesk_conf_max_groups();
    }
    return -99;
}

TEST_F(conf, set_lines)
{
    struct set_case {
        const char *line;
        setting which;
        int want;
        const char *warning; // %s is the file's path; null: none
    };
    // A rejected value warns and leaves the built-in value: developer_mode 0, disable_coredump 1,
    // probe_interfaces 1, adaptive group source, max_groups -1. max_groups takes 1 to 1024 only,
    // and rejects a trailing word or an overflowing number. A Set name in the wrong case, a
    // missing value, a glued name or an unknown name is skipped without a word.
    const set_case cases[] = {
        {"Set developer_mode yes", setting::developer_mode, 1, nullptr},
        {"Set developer_mode ON", setting::developer_mode, 1, nullptr},
        {"Set developer_mode maybe", setting::developer_mode, 0,
         "conf_test: invalid value for developer_mode \"maybe\" in %s, line 1\n"},
        {"Set disable_coredump false", setting::disable_coredump, 0, nullptr},
        {"Set disable_coredump 0", setting::disable_coredump, 0, nullptr},
        {"Set disable_coredump 10", setting::disable_coredump, 1,
         "conf_test: invalid value for disable_coredump \"10\" in %s, line 1\n"},
        {"Set probe_interfaces off", setting::probe_interfaces, 0, nullptr},
        {"Set probe_interfaces FALSE", setting::probe_interfaces, 0, nullptr},
        {"Set probe_interfaces n", setting::probe_interfaces, 1,
         "conf_test: invalid value for probe_interfaces \"n\" in %s, line 1\n"},
        {"Set probe_interfaces no way", setting::probe_interfaces, 1,
         "conf_test: invalid value for probe_interfaces \"no way\" in %s, line 1\n"},
        {"Set group_source Static", setting::group_source, GROUP_SOURCE_STATIC, nullptr},
        {"Set group_source dynamic", setting::group_source, GROUP_SOURCE_DYNAMIC, nullptr},
        {"Set group_source ADAPTIVE", setting::group_source, GROUP_SOURCE_ADAPTIVE, nullptr},
        {"Set group_source static2", setting::group_source, GROUP_SOURCE_ADAPTIVE,
         "conf_test: unsupported group source \"static2\" in %s, line 1\n"},
        {"Set max_groups 1", setting::max_groups, 1, nullptr},
        {"Set max_groups 1024", setting::max_groups, 1024, nullptr},
        {"Set max_groups 0", setting::max_groups, -1,
         "conf_test: invalid max groups \"0\" in %s, line 1\n"},
        {"Set max_groups 1025", setting::max_groups, -1,
         "conf_test: invalid max groups \"1025\" in %s, line 1\n"},
        {"Set max_groups 10 20", setting::max_groups, -1,
         "conf_test: invalid max groups \"10 20\" in %s, line 1\n"},
        {"Set max_groups 99999999999999999999", setting::max_groups, -1,
         "conf_test: invalid max groups \"99999999999999999999\" in %s, line 1\n"},
        {"Set max_groups x", setting::max_groups, -1,
         "conf_test: invalid max groups \"x\" in %s, line 1\n"},
        {"set\tmax_groups \t 8", setting::max_groups, 8, nullptr},
        {"Set Max_groups 8", setting::max_groups, -1, nullptr},
        {"Set max_groups", setting::max_groups, -1, nullptr},
        {"Set max_groups8", setting::max_groups, -1, nullptr},
        {"Set unknown 8", setting::max_groups, -1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        vesk::conf::vesk_conf_init(CONF_TYPE_ALL);
        std::string err;
        // The read still returns 1 when a value is rejected, so a bad value costs only a warning.
        EXPECT_EQ(read_text(std::string(c.line) + "\n", CONF_TYPE_ALL, &err), 1);
        EXPECT_EQ(current(c.which), c.want);
        const std::string want = c.warning != nullptr ? with_path(c.warning, path_) : "";
        EXPECT_EQ(err, want);
    }
}

TEST_F(conf, line_numbers_in_messages_count_physical_lines)
{
    std::string err;
    EXPECT_EQ(
        read_text("# comment\n\nSet max_groups \\\n  0\nSet group_source x\n", CONF_TYPE_ALL, &err),
        1);
    EXPECT_EQ(err, "conf_test: invalid max groups \"0\" in " + path_ +
                       ", line 4\nconf_test: unsupported group source \"x\" in " + path_ +
                       ", line 5\n");
}

// The parsers and setters are called directly, as the reader would call them, with a file name and
// line number. The rows run in order on one shared state, so the checks after the loop see the
// effect of every accepted row together.
TEST_F(conf, parsers_and_setters_results)
{
    using namespace vesk::conf;
    struct call_case {
        const char *desc;
        std::function<int()> call;
        int want;
        const char *warning;
    };
    // Here 1 means the entry was applied and 0 that it was ignored or rejected. Only a missing
    // word or a bad value warns; an unknown name, or a Debug or Plugin entry too short to use,
    // gives 0 silently.
    const call_case cases[] = {
        {"path without a word", [] { return parse_path("", "f", 3); }, 0,
         "conf_test: invalid Path value \"\" in f, line 3\n"},
        {"path unknown", [] { return parse_path("nope /x", "f", 1); }, 0, nullptr},
        {"path set", [] { return parse_path("sesh /s", "f", 1); }, 1, nullptr},
        {"debug two words", [] { return parse_debug("prog /log", "f", 1); }, 0, nullptr},
        {"debug one word", [] { return parse_debug("prog", "f", 1); }, 0, nullptr},
        {"debug empty", [] { return parse_debug("", "f", 1); }, 0, nullptr},
        {"plugin one word", [] { return parse_plugin("sym", "f", 1); }, 0, nullptr},
        {"variable unknown", [] { return parse_variable("nothing 1", "f", 1); }, 0, nullptr},
        {"variable rejected", [] { return parse_variable("max_groups 0", "f", 2); }, 0,
         "conf_test: invalid max groups \"0\" in f, line 2\n"},
        {"variable accepted", [] { return parse_variable("max_groups 7", "f", 2); }, 1, nullptr},
        {"setter bool", [] { return set_var_developer_mode("true", "f", 1); }, 1, nullptr},
        {"setter bool bad", [] { return set_var_disable_coredump("", "f", 9); }, 0,
         "conf_test: invalid value for disable_coredump \"\" in f, line 9\n"},
        {"setter group", [] { return set_var_group_source("DYNAMIC", "f", 1); }, 1, nullptr},
        {"setter group empty", [] { return set_var_group_source("", "f", 4); }, 0,
         "conf_test: unsupported group source \"\" in f, line 4\n"},
        {"setter max", [] { return set_var_max_groups("+12", "f", 1); }, 1, nullptr},
        {"setter max negative", [] { return set_var_max_groups("-1", "f", 5); }, 0,
         "conf_test: invalid max groups \"-1\" in f, line 5\n"},
        {"setter probe", [] { return set_var_probe_interfaces("Off", "f", 1); }, 1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        int ret = -99;
        const std::string err = capture_stderr([&] { ret = c.call(); });
        EXPECT_EQ(ret, c.want);
        EXPECT_EQ(err, c.warning != nullptr ? c.warning : "");
    }
    // "+12" was accepted with its sign, "" left disable_coredump at its built-in true, and "Off"
    // turned probe_interfaces off. Neither short Debug nor short Plugin call added anything.
    EXPECT_STREQ(vesk_conf_sesh_path(), "/s");
    EXPECT_EQ(vesk_conf_max_groups(), 12);
    EXPECT_TRUE(vesk_conf_developer_mode());
    EXPECT_TRUE(vesk_conf_disable_coredump());
    EXPECT_EQ(vesk_conf_group_source(), GROUP_SOURCE_DYNAMIC);
    EXPECT_FALSE(vesk_conf_probe_interfaces());
    EXPECT_EQ(vesk_conf_debugging()->first, nullptr);
    EXPECT_EQ(vesk_conf_plugins()->first, nullptr);
}

// The debug files of a list as "path|settings" texts.
std::vector<std::string> files_of(const vesk_debug_file_list *list)
{
    // A null list gives an empty vector, so a program without a Debug entry compares equal to {}
    // in the lookup table.
    std::vector<std::string> out;
    if (list == nullptr)
        return out;
    for (const vesk_debug_file *df = list->first; df != nullptr; df = df->link.next)
        out.push_back(std::string(df->path) + "|" + df->settings_text);
    return out;
}

// One entry per distinct program name, in the order first seen, with names compared by case, so
// "Vesk" gets its own entry. A Debug line with a path but no settings, like /var/log/short, adds
// no file.
TEST_F(conf, debug_lines_build_one_entry_per_program)
{
    EXPECT_EQ(read_text("Debug vesk /var/log/a all@debug\n"
                        "Debug /usr/bin/other /log/o util@info\n"
                        "Debug vesk /var/log/b   util@info,  exec@debug \n"
                        "Debug Vesk /var/log/c all@warn\n"
                        "Debug vesk /var/log/short\n"),
              1);
    std::vector<std::string> programs;
    for (const conf_debug_entry *e = vesk_conf_debugging()->first; e != nullptr;
         e = e->entries.next)
        programs.emplace_back(e->progname);
    EXPECT_EQ(programs, (std::vector<std::string>{"vesk", "/usr/bin/other", "Vesk"}));

    // The settings text keeps its inner blanks as written but loses the trailing blank.
    const std::vector<std::string> vesk_files = {"/var/log/a|all@debug",
                                                 "/var/log/b|util@info,  exec@debug"};
    struct lookup_case {
        const char *program;
        std::vector<std::string> want;
    };
    // As these rows show, the entry "vesk" answers for the bare names vesk and veskedit and for
    // absolute paths ending in them, but not for the relative "bin/vesk" or for "veskedit2".
    // "/usr/bin/other" answers only to its exact path, and case matters ("VESK" finds nothing).
    const lookup_case cases[] = {
        {"vesk", vesk_files},
        {"/usr/bin/vesk", vesk_files},
        {"/usr/bin/veskedit", vesk_files},
        {"veskedit", vesk_files},
        {"Vesk", {"/var/log/c|all@warn"}},
        {"VESK", {}},
        {"/usr/bin/other", {"/log/o|util@info"}},
        {"other", {}},
        {"/bin/other", {}},
        {"bin/vesk", {}},
        {"/usr/bin/veskedit2", {}},
        {"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(files_of(vesk_conf_debug_files_v1(c.program)), c.want);
    }
    // The list handed out is the entry's own: its tail pointer is right.
    vesk_debug_file_list *list = vesk_conf_debug_files_v1("vesk");
    ASSERT_NE(list, nullptr);
    // The first file's next is /var/log/b, and that file's next field is the slot the next append
    // fills. This only holds if the lookup returns the entry's own list header and not a copy of
    // it.
    EXPECT_EQ(list->last, &list->first->link.next->link.next);
}

TEST_F(conf, plugin_lines)
{
    EXPECT_EQ(read_text("Plugin policy_plugin vesk_policy.so a=1   b=2\n"
                        "\n"
                        "Plugin io_plugin /lib/io.so\n"
                        "Plugin lonely\n"
                        "plugin\tx\ty\tz\n"),
              1);
    struct want_plugin {
        const char *symbol, *path;
        std::vector<std::string> options;
        bool has_options;
        unsigned int lineno;
    };
    const want_plugin want[] = {
        {"policy_plugin", "vesk_policy.so", {"a=1", "b=2"}, true, 1},
        {"io_plugin", "/lib/io.so", {}, false, 3},
        {"x", "y", {"z"}, true, 5},
    };
    const plugin_entry *pe = vesk_conf_plugins()->first;
    for (const auto &w : want) {
        SCOPED_TRACE(w.symbol);
        ASSERT_NE(pe, nullptr);
        EXPECT_STREQ(pe->symbol_name, w.symbol);
        EXPECT_STREQ(pe->path, w.path);
        EXPECT_EQ(pe->lineno, w.lineno);
        // With no options the pointer is null rather than an empty array, so this assert is
        // checked before the loop walks it.
        ASSERT_EQ(pe->options != nullptr, w.has_options);
        std::vector<std::string> options;
        // The option array ends with a null pointer.
        for (char **op = pe->options; op != nullptr && *op != nullptr; op++)
            options.emplace_back(*op);
        EXPECT_EQ(options, w.options);
        pe = pe->entries.next;
    }
    EXPECT_EQ(pe, nullptr);
}

// The kinds bits choose which directive families are applied. Lines of other families are skipped
// without a warning and the read still returns 1; with kinds 0 nothing is applied.
TEST_F(conf, kinds_select_directives_silently)
{
    const std::string text = "Debug vesk /log all@debug\n"
                             "Path noexec /n\n"
                             "Plugin s /p\n"
                             "Set max_groups 3\n";
    struct kind_case {
        int kinds;
        bool debug, path, plugin, set;
    };
    constexpr kind_case cases[] = {
        {CONF_TYPE_DEBUG, true, false, false, false},
        {CONF_TYPE_PATH, false, true, false, false},
        {CONF_TYPE_PLUGIN, false, false, true, false},
        {CONF_TYPE_SET, false, false, false, true},
        {CONF_TYPE_PATH | CONF_TYPE_SET, false, true, false, true},
        {0, false, false, false, false},
        {CONF_TYPE_ALL, true, true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kinds);
        vesk::conf::vesk_conf_init(CONF_TYPE_ALL);
        EXPECT_EQ(read_text(text, c.kinds), 1);
        EXPECT_EQ(vesk_conf_debug_files_v1("vesk") != nullptr, c.debug);
        // The noexec path is the built-in text when no Path line was applied, so it is not null in
        // any row here.
        EXPECT_EQ(std::string(vesk_conf_noexec_path()) == "/n", c.path);
        EXPECT_EQ(vesk_conf_plugins()->first != nullptr, c.plugin);
        EXPECT_EQ(vesk_conf_max_groups() == 3, c.set);
    }
}

// A read first puts every kind it reads back to the built-ins, so reading the same file twice does
// not list the Debug file or the plugin twice.
TEST_F(conf, second_read_resets_only_the_kinds_read)
{
    const std::string first = "Debug vesk /log all@debug\n"
                              "Path noexec /n\n"
                              "Path sesh /s\n"
                              "Plugin s /p\n"
                              "Set max_groups 3\n"
                              "Set developer_mode on\n";
    ASSERT_EQ(read_text(first), 1);

    // The same file again with every kind: the same state, nothing doubled.
    ASSERT_EQ(read_text(first), 1);
    EXPECT_EQ(files_of(vesk_conf_debug_files_v1("vesk")),
              (std::vector<std::string>{"/log|all@debug"}));
    EXPECT_STREQ(vesk_conf_noexec_path(), "/n");
    ASSERT_NE(vesk_conf_plugins()->first, nullptr);
    EXPECT_EQ(vesk_conf_plugins()->first->entries.next, nullptr);
    EXPECT_EQ(vesk_conf_max_groups(), 3);

    // A second file read for paths only: paths start again from the
    // built-ins; the rest of the first read stays.
    ASSERT_EQ(read_text("Path noexec /other\nSet max_groups 9\n", CONF_TYPE_PATH), 1);
    EXPECT_STREQ(vesk_conf_noexec_path(), "/other");
    EXPECT_EQ(vesk_conf_sesh_path(), nullptr);
    EXPECT_STREQ(vesk_conf_devsearch_path(), BUILTIN_DEVSEARCH);
    EXPECT_EQ(files_of(vesk_conf_debug_files_v1("vesk")),
              (std::vector<std::string>{"/log|all@debug"}));
    EXPECT_NE(vesk_conf_plugins()->first, nullptr);
    EXPECT_EQ(vesk_conf_max_groups(), 3);
    EXPECT_TRUE(vesk_conf_developer_mode());

    // An empty file read with every kind puts everything back.
    ASSERT_EQ(read_text("", CONF_TYPE_ALL), 1);
    expect_builtin_state();

    // Nothing changed since that reset, so this read finds nothing to reset
    // and its Path lines are applied to the built-in state.
    ASSERT_EQ(read_text("# nothing\n", CONF_TYPE_ALL), 1);
    expect_builtin_state();
}

TEST_F(conf, clear_paths_leaves_every_path_null_until_reset)
{
    // Clearing makes every path null, even those that have a built-in value. A second clear is
    // accepted, and vesk_conf_init(CONF_TYPE_PATH) brings the built-ins back.
    ASSERT_EQ(read_text("Path noexec /n\n"), 1);
    vesk_conf_clear_paths_v1();
    for (path_getter g : {vesk_conf_askpass_path, vesk_conf_sesh_path, vesk_conf_noexec_path,
                          vesk_conf_plugin_dir_path, vesk_conf_devsearch_path})
        EXPECT_EQ(g(), nullptr);
    vesk_conf_clear_paths_v1();
    vesk::conf::vesk_conf_init(CONF_TYPE_PATH);
    EXPECT_STREQ(vesk_conf_noexec_path(), BUILTIN_NOEXEC);
}

// A missing file, a directory, or a path through a plain file gives 0, not -1, and leaves the
// built-in state. Only a process with effective uid 0 sees a warning, and a missing file is silent
// for everyone.
TEST_F(conf, unreadable_sources_give_zero)
{
    struct source_case {
        const char *desc;
        std::string path;
        const char *root_warning; // what root sees; others see nothing
    };
    const std::string file = dir_.write("plain", "Path noexec /x\n");
    mkdir(dir_.path("subdir").c_str(), 0755);
    const source_case cases[] = {
        {"missing file", dir_.path("none"), nullptr},
        {"directory", dir_.path("subdir"), "unable to open %s: Is a directory"},
        {"parent is a file", file + "/x", "unable to open %s: Not a directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        int ret = -99;
        const std::string err =
            capture_stderr([&] { ret = vesk_conf_read_v1(c.path.c_str(), CONF_TYPE_ALL); });
        EXPECT_EQ(ret, 0);
        std::string want;
        // The warning is expected only when running as root.
        if (c.root_warning != nullptr && geteuid() == 0)
            want = "conf_test: " + with_path(c.root_warning, c.path) + "\n";
        EXPECT_EQ(err, want);
        expect_builtin_state();
    }
}

// A file that fails while it is read has not been read to its end: the
// reader warns and fails instead of taking the failure for the end.  Reading
// /proc/self/mem at offset 0, where nothing is mapped, fails with EIO.
TEST_F(conf, read_error_is_a_failure)
{
    const char *path = "/proc/self/mem";
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    char byte;
    // Tries one byte first. The && chain stops at the first false step, so errno is read only
    // after a read that actually failed.
    const bool fails_with_eio = fd != -1 && read(fd, &byte, 1) == -1 && errno == EIO;
    if (fd != -1)
        close(fd);
    if (!fails_with_eio)
        GTEST_SKIP() << path << " does not fail with EIO when read here";
    int ret = 99;
    const std::string err = capture_stderr([&] { ret = vesk_conf_read_v1(path, CONF_TYPE_ALL); });
    EXPECT_EQ(ret, -1);
    // The text comes from strerror, so it matches the C library's own wording for EIO.
    EXPECT_EQ(err, "conf_test: unable to read /proc/self/mem: " + std::string(std::strerror(EIO)) +
                       "\n");
    // The read fails before any line is applied, so nothing is left half set.
    expect_builtin_state();
}

TEST_F(conf, hostile_input)
{
    std::string binary;
    // Multiplying by an odd number modulo 256 gives each byte value once in every 256 steps, so
    // all 256 values, NUL and control bytes included, appear 16 times.
    for (int i = 0; i < 4096; i++)
        binary += char((i * 7919) % 256);
    std::string many;
    // 20000 pairs make 40000 lines; the last Path line names /n19999, and the max_groups values
    // cycle through 1 to 1024, staying in range.
    for (int i = 0; i < 20000; i++)
        many += "Path noexec /n" + std::to_string(i) + "\nSet max_groups " +
                std::to_string(i % 1024 + 1) + "\n";
    // 1 << 20 is 1048576 bytes, so a value of "/" plus this text is 1048577 long.
    const std::string megabyte(1 << 20, 'x');

    struct hostile_case {
        const char *desc;
        std::string text;
        const char *noexec; // expected afterwards
    };
    // In the NUL row, 18 covers the embedded NUL: "Path noexec /a" is 14 bytes, then the NUL, "/b"
    // and the newline. The value stops at the NUL, giving "/a". The continued row joins "/" and
    // two megabytes into one value of 2097153 bytes.
    const hostile_case cases[] = {
        {"binary bytes", binary, BUILTIN_NOEXEC},
        {"garbage then a good line", "%s%n%x\n\x7f\x01\n}{][\nPath noexec /ok\n", "/ok"},
        {"NUL inside a line", std::string("Path noexec /a\0/b\n", 18), "/a"},
        {"megabyte path value", "Path noexec /" + megabyte + "\n", nullptr},
        {"megabyte unknown entry", megabyte + "\nPath noexec /after\n", "/after"},
        {"megabyte continued", "Path noexec /\\\n" + megabyte + "\\\n" + megabyte, nullptr},
        {"many lines", many, "/n19999"},
        {"only continuations", "\\\n\\\n\\\n", BUILTIN_NOEXEC},
        {"CR-LF and no final newline", "Path noexec /crlf\r\nSet max_groups 2", "/crlf"},
        {"lone CR", "\r", BUILTIN_NOEXEC},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        vesk::conf::vesk_conf_init(CONF_TYPE_ALL);
        std::string err;
        EXPECT_EQ(read_text(c.text, CONF_TYPE_ALL, &err), 1);
        // A null want here stands for "longer than a megabyte", not for an unset path.
        if (c.noexec != nullptr) {
            EXPECT_STREQ(vesk_conf_noexec_path(), c.noexec);
        } else {
            ASSERT_NE(vesk_conf_noexec_path(), nullptr);
            EXPECT_GT(std::strlen(vesk_conf_noexec_path()), size_t(1 << 20));
        }
    }
}

// Matching must not follow the program's locale.  In a Turkish single-byte
// locale the lower case of "I" is the dotless i, so a comparison through
// tolower would not match "PLUGIN" with "Plugin"; the reader must still see the
// directives as the "C" locale does, and leave the program's locale alone.
TEST_F(conf, directives_match_as_in_the_c_locale_whatever_the_locale)
{
    const vesk::test::turkish_locale turkish(dir_.path("locales"));
    // The helper reports a reason when the locale cannot be set up here, and the test is then
    // skipped rather than failed.
    if (!turkish.skip_reason().empty())
        GTEST_SKIP() << turkish.skip_reason();

    // Checks that the Turkish case rules are really in force; without them the test would prove
    // nothing.
    EXPECT_NE(std::tolower('I'), 'i') << "the locale is not the Turkish one";
    const int ret = read_text("PLUGIN sym /lib/p.so\n"
                              "PATH PLUGIN_DIR /p/\n"
                              "Set group_source STATIC\n"
                              "Set disable_coredump FALSE\n"
                              "DEBUG vesk /log all@debug\n");
    // The locale is read before "C" is restored. Restoring it at once means the ASSERT below,
    // which returns early when it fails, cannot leave the Turkish locale behind for later tests.
    const std::string locale_after = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");

    EXPECT_EQ(ret, 1);
    // The exact locale name the helper installs; any other value means the reader changed the
    // program's locale.
    EXPECT_EQ(locale_after, "tr_TR.ISO-8859-9");
    ASSERT_NE(vesk_conf_plugins()->first, nullptr);
    EXPECT_STREQ(vesk_conf_plugins()->first->symbol_name, "sym");
    EXPECT_STREQ(vesk_conf_plugin_dir_path(), "/p/");
    EXPECT_EQ(vesk_conf_group_source(), GROUP_SOURCE_STATIC);
    EXPECT_FALSE(vesk_conf_disable_coredump());
    EXPECT_NE(vesk_conf_debug_files_v1("vesk"), nullptr);
}

} // namespace
