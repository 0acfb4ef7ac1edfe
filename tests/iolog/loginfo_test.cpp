// SPDX-License-Identifier: MIT
// Event-log record reader: fields, results, debug messages and warnings for
// whole descriptions read from real files.  Leaks on any path are caught by
// the sanitizers' leak checker at the end of each test process.
#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <vesk/debug.h>
#include <vesk/iolog.h>

#include "debug_capture.hpp"
#include "iolog/loginfo.hpp"
#include "iolog/parse_json.hpp"
#include "test_support.hpp"

namespace {

// The directory ends in a slash because parse_file joins a bare file name straight onto it.
const std::string data_dir = VESK_TEST_DATA_DIR "/loginfo/";

using vesk::test::read_fd;
using vesk::test::stderr_capture;

// One debug instance with two outputs: one wants util messages up to warn,
// the other only up to err, so the file a message lands in shows its
// priority.  A third output at trace shows the operations' traces.
class debug_logs {
  public:
    // SetUp asserts on this, so a test fails at once instead of running without the three debug
    // outputs it reads.
    bool registered() const { return files_.registered(); }
    std::string warn() { return take(0); }
    std::string err() { return take(1); }
    std::string trace() { return take(2); }
    // Empties all three files.
    void clear()
    {
        for (size_t i = 0; i < 3; i++)
            take(i);
    }

  private:
    // Reads everything the output numbered i holds and then truncates the file to zero, so each
    // call returns only what was logged since the previous call for that output. The indices 0, 1
    // and 2 follow the order of the specs given to files_. The file is opened "r+" because one
    // stream both reads and truncates it, and that mode fails when the file does not exist, which
    // is reported as a test failure.
    std::string take(size_t i)
    {
        FILE *f = std::fopen(files_.path(i).c_str(), "r+");
        if (f == nullptr) {
            ADD_FAILURE() << "cannot open " << files_.path(i);
            return {};
        }
        std::string text = read_fd(fileno(f));
        EXPECT_EQ(ftruncate(fileno(f), 0), 0);
        std::fclose(f);
        return text;
    }

    // Since the first output takes priorities up to warn and the second only up to err, a warning
    // shows in warn() alone; tests that expect one also check that err() is empty.
    vesk::test::debug_files files_{"loginfo_test", {"util@warn", "util@err", "util@trace"}};
};

// Every case starts from an initialised record and releases it at the end,
// with standard error and the debug log captured.
class LoginfoTest : public ::testing::Test {
  protected:
    // Each test starts from a freshly initialised record, so TearDown's free always works on an
    // initialised one.
    void SetUp() override
    {
        iolog_loginfo_init(&li);
        ASSERT_TRUE(logs.registered()) << "no debug instance could be registered";
    }
    void TearDown() override { iolog_loginfo_free(&li); }

    // The bare name, not the full path, is handed to the parser as the file name, so reports begin
    // like "toplevel_array.json:1:0:". When the file cannot be opened, the test is marked failed
    // and false is returned, the same as a parse failure.
    bool parse_file(const char *name)
    {
        const std::string path = data_dir + name;
        FILE *fp = std::fopen(path.c_str(), "r");
        if (fp == nullptr) {
            ADD_FAILURE() << "cannot open " << path;
            return false;
        }
        const bool ok = iolog_parse_loginfo_json(fp, name, &li);
        std::fclose(fp);
        return ok;
    }

    // The text goes to an anonymous temporary file, which is rewound so the parser reads it from
    // the start. Reports name it "case.json".
    bool parse_text(std::string_view text)
    {
        FILE *fp = std::tmpfile();
        if (fp == nullptr) {
            ADD_FAILURE() << "tmpfile";
            return false;
        }
        std::fwrite(text.data(), 1, text.size(), fp);
        std::rewind(fp);
        const bool ok = iolog_parse_loginfo_json(fp, "case.json", &li);
        std::fclose(fp);
        return ok;
    }

    // Empties the record again between the cases of a table.
    void reset()
    {
        iolog_loginfo_free(&li);
        logs.clear();
        err.take();
    }

    // Both parse helpers fill this record. Parsing again without reset overwrites only the fields
    // the new text has.
    iolog_loginfo li;
    stderr_capture err;
    debug_logs logs;
};

// A null vector gives an empty result, so a missing runargv compares equal to an empty list.
std::vector<std::string> strvec(char **vec)
{
    std::vector<std::string> out;
    for (; vec != nullptr && *vec != nullptr; vec++)
        out.emplace_back(*vec);
    return out;
}

// Byte comparison with a value-initialised record: true when no field holds a pointer, number or
// id, that is, nothing was stored.
bool is_empty(const iolog_loginfo &li)
{
    const iolog_loginfo zero{};
    return std::memcmp(&li, &zero, sizeof li) == 0;
}

// Substring search, because the logs and standard error add prefixes such as the function name or
// file location around each message.
bool contains(const std::string &text, std::string_view what)
{
    return text.find(what) != std::string::npos;
}

// The unknown members (uuid, exit_value) do not make the parse fail; all known fields are still
// filled.
TEST_F(LoginfoTest, FullDescriptionFillsEveryField)
{
    ASSERT_TRUE(parse_file("full.json"));
    EXPECT_STREQ(li.command, "/data/data/com.morrel/files/usr/bin/ls -l /data/local/tmp");
    EXPECT_STREQ(li.submitcwd, "/data/data/com.morrel/files/home");
    EXPECT_STREQ(li.runchroot, "/");
    EXPECT_STREQ(li.runcwd, "/data/local/tmp");
    EXPECT_STREQ(li.rungroup, "shell");
    EXPECT_STREQ(li.runuser, "shell");
    EXPECT_STREQ(li.submithost, "localhost");
    EXPECT_STREQ(li.submituser, "u0_a123");
    EXPECT_STREQ(li.ttyname, "/dev/pts/0");
    EXPECT_EQ(strvec(li.runargv), (std::vector<std::string>{"ls", "-l", "/data/local/tmp"}));
    EXPECT_EQ(
        strvec(li.runenv),
        (std::vector<std::string>{"PATH=/data/data/com.morrel/files/usr/bin",
                                  "HOME=/data/data/com.morrel/files/home", "TERM=xterm-256color"}));
    EXPECT_EQ(li.timestamp_sec, 1781334000);
    EXPECT_EQ(li.timestamp_nsec, 123456789);
    EXPECT_EQ(li.lines, 40);
    EXPECT_EQ(li.columns, 120);
    EXPECT_EQ(li.runuid, 2000u);
    EXPECT_EQ(li.rungid, 2000u);

    // The unknown members are only noted in the debug log, at warn.
    const std::string warn = logs.warn();
    EXPECT_TRUE(contains(warn, "iolog_parse_json_object: unknown key uuid")) << warn;
    EXPECT_TRUE(contains(warn, "iolog_parse_json_object: unknown key exit_value")) << warn;
    EXPECT_EQ(logs.err(), "");
    EXPECT_EQ(err.take(), "");
}

// A description made only of unknown keys still parses as true. Each unknown key gets its own
// warn-level note.
TEST_F(LoginfoTest, UnknownKeysOnlyStoreNothing)
{
    ASSERT_TRUE(parse_file("unknown_keys.json"));
    EXPECT_TRUE(is_empty(li));
    const std::string warn = logs.warn();
    // Keys match exactly: "Command" is not "command".
    for (const char *key : {"uuid", "Command", "exit_value", "dumped_core", "options", "argv"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(contains(warn, std::string("iolog_parse_json_object: unknown key ") + key))
            << warn;
    }
    EXPECT_EQ(logs.err(), "");
    EXPECT_EQ(err.take(), "");
}

// got and expected are the type values that the parser's warning prints with %d.
struct wrong_type_case {
    const char *key;
    const char *value;
    int got, expected;
};

// Each text puts the badly typed member first and a valid one after it. An empty record afterwards
// shows that the walk stopped at the mismatch without storing the later member.
TEST_F(LoginfoTest, WrongTypeFailsAndStopsTheWalk)
{
    constexpr wrong_type_case cases[] = {
        {"columns", "\"80\"", JSON_STRING, JSON_NUMBER},
        {"command", "1", JSON_NUMBER, JSON_STRING},
        {"lines", "true", JSON_BOOL, JSON_NUMBER},
        {"runargv", "\"ls\"", JSON_STRING, JSON_ARRAY},
        {"runenv", "{ \"PATH\": \"/bin\" }", JSON_OBJECT, JSON_ARRAY},
        {"rungid", "\"0\"", JSON_STRING, JSON_ID},
        {"rungroup", "0", JSON_NUMBER, JSON_STRING},
        {"runuid", "\"0\"", JSON_STRING, JSON_ID},
        {"runuser", "[ \"root\" ]", JSON_ARRAY, JSON_STRING},
        {"runchroot", "null", JSON_NULL, JSON_STRING},
        {"runcwd", "false", JSON_BOOL, JSON_STRING},
        {"submitcwd", "{ }", JSON_OBJECT, JSON_STRING},
        {"submithost", "5", JSON_NUMBER, JSON_STRING},
        {"submituser", "[ ]", JSON_ARRAY, JSON_STRING},
        {"timestamp", "5", JSON_NUMBER, JSON_OBJECT},
        {"ttyname", "null", JSON_NULL, JSON_STRING},
        {"rungid", "true", JSON_BOOL, JSON_ID},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key + std::string(" ") + c.value);
        // A valid member follows the bad one; it must not be looked at.
        const bool lines = std::strcmp(c.key, "lines") == 0;
        const std::string text = std::string("{\n    \"") + c.key + "\": " + c.value + ",\n" +
                                 (lines ? "    \"columns\": 80\n}\n" : "    \"lines\": 24\n}\n");
        EXPECT_FALSE(parse_text(text));
        EXPECT_TRUE(is_empty(li));

        // 128 bytes is enough for the fixed text, the longest key here (submithost) and two small
        // type numbers.
        char want[128];
        std::snprintf(want, sizeof want,
                      "iolog_parse_json_object: key mismatch %s type %d, expected %d", c.key, c.got,
                      c.expected);
        const std::string warn = logs.warn();
        EXPECT_TRUE(contains(warn, want)) << warn;
        EXPECT_EQ(logs.err(), "");
        // Type errors are for the debug log only.
        EXPECT_EQ(err.take(), "");
        reset();
    }
}

// Ids keep the value modulo 2^32. For example, 4294967297 = 2^32 + 1 gives 1, -1 gives 4294967295,
// and -4294967296 = -2^32 gives 0.
TEST_F(LoginfoTest, IdsTakeNumbersAndKeepTheLow32Bits)
{
    struct id_case {
        const char *value;
        uint32_t want;
    };
    constexpr id_case cases[] = {
        {"0", 0},           {"4294967295", 4294967295u}, {"4294967297", 1}, {"-1", 4294967295u},
        {"-4294967296", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const std::string text = std::string("{\n    \"runuid\": ") + c.value +
                                 ",\n    \"rungid\": " + c.value + "\n}\n";
        EXPECT_TRUE(parse_text(text));
        EXPECT_EQ(li.runuid, c.want);
        EXPECT_EQ(li.rungid, c.want);
        reset();
    }
}

struct bound_case {
    const char *key;
    const char *value;
    bool ok;
    int want;
};

// Accepted range is 1 to INT_MAX. Zero, negatives and 2147483648 (INT_MAX + 1) are refused.
TEST_F(LoginfoTest, ColumnsAndLinesBounds)
{
    constexpr bound_case cases[] = {
        {"columns", "0", false, 0},
        {"columns", "1", true, 1},
        {"columns", "2147483647", true, INT_MAX},
        {"columns", "2147483648", false, 0},
        {"columns", "-1", false, 0},
        {"columns", "-9223372036854775808", false, 0},
        {"lines", "0", false, 0},
        {"lines", "1", true, 1},
        {"lines", "2147483647", true, INT_MAX},
        {"lines", "2147483648", false, 0},
        {"lines", "-2147483648", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key + std::string(" ") + c.value);
        const bool columns = std::strcmp(c.key, "columns") == 0;
        // A good value first: a refused one must not leave it behind.
        const std::string text = std::string("{\n    \"") + c.key + "\": 50,\n    \"" + c.key +
                                 "\": " + c.value + "\n}\n";
        // Each text stores 50 first. A refused second value must leave the field at 0, not at 50.
        EXPECT_EQ(parse_text(text), c.ok);
        EXPECT_EQ(columns ? li.columns : li.lines, c.want);
        // The other dimension is never named in the text, so it stays 0 in every case.
        EXPECT_EQ(columns ? li.lines : li.columns, 0);

        const std::string errlog = logs.err();
        if (c.ok) {
            EXPECT_EQ(errlog, "");
        } else {
            // The err-level debug log must report the range problem before the failure to store,
            // which at_range < at_store checks. For example, "columns" with "-1" needs "tty cols
            // -1: out of range" ahead of "unable to store columns".
            const std::string range =
                std::string(columns ? "tty cols " : "tty lines ") + c.value + ": out of range";
            const std::string store = std::string("unable to store ") + c.key;
            const size_t at_range = errlog.find(range);
            const size_t at_store = errlog.find(store);
            EXPECT_NE(at_range, std::string::npos) << errlog;
            EXPECT_NE(at_store, std::string::npos) << errlog;
            EXPECT_LT(at_range, at_store) << errlog;
        }
        EXPECT_EQ(err.take(), "");
        reset();
    }
}

// Unlike type mismatches, an element of the wrong type inside runargv is reported on standard
// error as well as in the err-level debug log.
TEST_F(LoginfoTest, RunargvHoldingANumberFails)
{
    EXPECT_FALSE(parse_file("runargv_number.json"));
    EXPECT_EQ(li.runargv, nullptr);
    // Stored before the failure, and not made into a command line.
    EXPECT_STREQ(li.command, "/bin/sleep");
    // After the failure, not looked at.
    EXPECT_EQ(li.ttyname, nullptr);

    EXPECT_TRUE(contains(err.take(), "expected JSON_STRING, got 2"));
    const std::string errlog = logs.err();
    EXPECT_TRUE(contains(errlog, "unable to store runargv")) << errlog;
}

// With a repeated key the last value wins. The second timestamp object lacks nanoseconds, so
// timestamp_nsec keeps the 5 from the first one.
TEST_F(LoginfoTest, SameKeyTwiceKeepsTheSecondValue)
{
    ASSERT_TRUE(parse_file("same_key_twice.json"));
    EXPECT_STREQ(li.command, "/bin/second -b -c");
    EXPECT_EQ(strvec(li.runargv), (std::vector<std::string>{"second", "-b", "-c"}));
    EXPECT_EQ(strvec(li.runenv), (std::vector<std::string>{"C=3"}));
    EXPECT_STREQ(li.ttyname, "/dev/pts/2");
    EXPECT_EQ(li.timestamp_sec, 200);
    // The second timestamp has no nanoseconds member.
    EXPECT_EQ(li.timestamp_nsec, 5);
}

// Fields the second file does not set keep the first file's values, as ttyname shows. Those it
// sets are replaced.
TEST_F(LoginfoTest, ReadingIntoAFilledRecordReplacesItsValues)
{
    ASSERT_TRUE(parse_file("full.json"));
    ASSERT_TRUE(parse_file("command_argv3.json"));
    EXPECT_STREQ(li.command, "/bin/ls -l /tmp");
    EXPECT_EQ(strvec(li.runargv), (std::vector<std::string>{"ls", "-l", "/tmp"}));
    EXPECT_STREQ(li.ttyname, "/dev/pts/0");
}

// The members before the unnamed array are stored and those after it are not, and the problem goes
// only to the warn-level debug log.
TEST_F(LoginfoTest, UnnamedArrayMemberFails)
{
    EXPECT_FALSE(parse_file("unnamed_array.json"));
    EXPECT_STREQ(li.command, "/bin/ls");
    EXPECT_EQ(li.ttyname, nullptr);
    const std::string warn = logs.warn();
    EXPECT_TRUE(contains(warn, "iolog_parse_json_object: missing object name")) << warn;
    EXPECT_EQ(logs.err(), "");
    EXPECT_EQ(err.take(), "");
}

// This failure is reported both on standard error and at warn level in the debug log.
TEST_F(LoginfoTest, NoTopLevelItemIsWarned)
{
    EXPECT_FALSE(parse_file("no_object.json"));
    EXPECT_TRUE(is_empty(li));
    const std::string text = err.take();
    EXPECT_TRUE(contains(text, ": missing JSON_OBJECT\n")) << text;
    const std::string warn = logs.warn();
    EXPECT_TRUE(contains(warn, "missing JSON_OBJECT")) << warn;
    EXPECT_EQ(logs.err(), "");
}

TEST_F(LoginfoTest, TopLevelArrayIsAParseError)
{
    EXPECT_FALSE(parse_file("toplevel_array.json"));
    EXPECT_TRUE(is_empty(li));
    const std::string text = err.take();
    EXPECT_TRUE(contains(text, "toplevel_array.json:1:0: unexpected array")) << text;
}

// The syntax error is found before any member of the second text is stored, so the first file's
// command stays.
TEST_F(LoginfoTest, SyntaxErrorLeavesTheRecordAlone)
{
    ASSERT_TRUE(parse_file("command_argv1.json"));
    EXPECT_FALSE(parse_text("{\n    \"command\": \"/bin/new\",\n    \"lines\": 1.5\n}\n"));
    EXPECT_STREQ(li.command, "/bin/ls");
    EXPECT_TRUE(contains(err.take(), "invalid value"));
}

// The parser never puts anything but objects at the top level, so the
// type check is reached only with a tree built by hand.
TEST_F(LoginfoTest, TopLevelItemOtherThanAnObjectIsWarned)
{
    // Hand-built empty root. The list's last points at its own first, the slot an appended item
    // fills.
    json_container root{nullptr, {nullptr, &root.items.first}};
    // Items are the parser's to allocate, so that free_json_items can
    // release them.
    json_item *item = new_json_item(JSON_ARRAY, nullptr, 1);
    ASSERT_NE(item, nullptr);
    // The item becomes the list's only entry. Its child list is made empty in the same way as
    // root's, and root.items.last then moves to the item's next so the list stays well formed for
    // free_json_items.
    item->next = nullptr;
    item->u.child.parent = item;
    item->u.child.items = {nullptr, &item->u.child.items.first};
    item->prev = root.items.last;
    *root.items.last = item;
    root.items.last = &item->next;

    EXPECT_FALSE(iolog_parse_json_object(&root, &li));
    free_json_items(&root.items);
    EXPECT_TRUE(is_empty(li));
    const std::string text = err.take();
    // 4 is the value the message prints for the item's type, JSON_ARRAY, the type the item was
    // created with.
    EXPECT_TRUE(contains(text, ": expected JSON_OBJECT, got 4\n")) << text;
    const std::string warn = logs.warn();
    EXPECT_TRUE(contains(warn, "expected JSON_OBJECT, got 4")) << warn;
}

// The command line is the command followed by runargv without its first element: "/bin/ls" plus "
// -l /tmp". With a one-element runargv it is the bare command.
TEST_F(LoginfoTest, CommandLineFromCommandAndRunargv)
{
    ASSERT_TRUE(parse_file("command_argv3.json"));
    EXPECT_STREQ(li.command, "/bin/ls -l /tmp");
    EXPECT_EQ(strvec(li.runargv), (std::vector<std::string>{"ls", "-l", "/tmp"}));
    reset();

    ASSERT_TRUE(parse_file("command_argv1.json"));
    EXPECT_STREQ(li.command, "/bin/ls");
    EXPECT_EQ(strvec(li.runargv), (std::vector<std::string>{"ls"}));
}

// Member order does not matter. Without a command nothing is built. Empty arguments keep their
// separator: "ls" + " " + "" + " " + "x y" gives "ls  x y".
TEST_F(LoginfoTest, CommandLineEdgeCases)
{
    struct line_case {
        const char *desc;
        const char *text;
        const char *want;
    };
    constexpr line_case cases[] = {
        {"no runargv", "{\n \"command\": \"/bin/ls\"\n}\n", "/bin/ls"},
        {"empty runargv", "{\n \"command\": \"/bin/ls\",\n \"runargv\": [ ]\n}\n", "/bin/ls"},
        {"runargv first", "{\n \"runargv\": [ \"ls\", \"-a\" ],\n \"command\": \"/bin/ls\"\n}\n",
         "/bin/ls -a"},
        {"runargv alone", "{\n \"runargv\": [ \"ls\", \"-a\" ]\n}\n", nullptr},
        {"empty arguments",
         "{\n \"command\": \"ls\",\n \"runargv\": [ \"ls\", \"\", \"x y\" ]\n}\n", "ls  x y"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        EXPECT_TRUE(parse_text(c.text));
        EXPECT_STREQ(li.command, c.want);
        reset();
    }
}

// Inside timestamp only seconds and nanoseconds are read. A string seconds leaves 0 while the
// number nanoseconds is still stored, and other members, arrays included, are skipped.
TEST_F(LoginfoTest, TimestampMembers)
{
    struct ts_case {
        const char *desc;
        const char *text;
        int64_t sec, nsec;
    };
    constexpr ts_case cases[] = {
        {"both", "{\n \"timestamp\": { \"seconds\": 1781334000, \"nanoseconds\": 999999999 }\n}\n",
         1781334000, 999999999},
        {"seconds as a string",
         "{\n \"timestamp\": { \"seconds\": \"1\", \"nanoseconds\": 7 }\n}\n", 0, 7},
        {"empty", "{\n \"timestamp\": { }\n}\n", 0, 0},
        {"others ignored",
         "{\n \"timestamp\": { \"sec\": 1, \"nsec\": 2, \"seconds\": -3, \"list\": [ 4 ] }\n}\n",
         -3, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        EXPECT_TRUE(parse_text(c.text));
        EXPECT_EQ(li.timestamp_sec, c.sec);
        EXPECT_EQ(li.timestamp_nsec, c.nsec);
        reset();
    }
}

// Each traced function logs an entry line starting "-> name @ :" and an exit line starting "<-
// name @ :".
TEST_F(LoginfoTest, StoreOperationsTraceUnderTheirOwnNames)
{
    ASSERT_TRUE(parse_text("{\n \"columns\": 80,\n \"command\": \"/bin/ls\"\n}\n"));
    const std::string trace = logs.trace();
    for (const char *func : {"iolog_parse_loginfo_json", "iolog_parse_json_object",
                             "json_store_columns", "json_store_command"}) {
        SCOPED_TRACE(func);
        EXPECT_TRUE(contains(trace, std::string("-> ") + func + " @ :")) << trace;
        EXPECT_TRUE(contains(trace, std::string("<- ") + func + " @ :")) << trace;
    }
    EXPECT_TRUE(contains(trace, "json_store_columns")) << trace;
}

// Writes n copies of c to fp a block at a time, so that the test itself
// asks the allocator for nothing large.
void write_fill(FILE *fp, char c, size_t n)
{
    char block[4096];
    std::memset(block, c, sizeof block);
    for (; n > 0; n -= std::min(n, sizeof block))
        std::fwrite(block, 1, std::min(n, sizeof block), fp);
}

// Each text and line of the description fits under the limit; only the
// command line joined from them does not.
TEST_F(LoginfoTest, CommandLineThatCannotBeAllocated)
{
    VESK_UNDER_ALLOCATION_LIMIT();
    // The command is "/" plus 1149999 'a's, 1150000 characters in all. Joined with the two
    // 600000-character arguments and their separators, the command line would be 2350001
    // characters.
    constexpr size_t command_len = 1150000, arg_len = 600000;
    FILE *fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    std::fputs("{\n \"command\": \"/", fp);
    write_fill(fp, 'a', command_len - 1);
    std::fputs("\",\n \"runargv\": [\n  \"x\",\n  \"", fp);
    write_fill(fp, 'b', arg_len);
    std::fputs("\",\n  \"", fp);
    write_fill(fp, 'c', arg_len);
    std::fputs("\"\n ],\n \"ttyname\": \"/dev/pts/3\"\n}\n", fp);
    std::rewind(fp);
    const bool ok = iolog_parse_loginfo_json(fp, "big.json", &li);
    std::fclose(fp);

    // The parse fails on the joined line, yet every member, ttyname included, was already stored,
    // and the command keeps its own unjoined text.
    EXPECT_FALSE(ok);
    // Every member was stored; the command keeps its text.
    ASSERT_NE(li.command, nullptr);
    EXPECT_EQ(std::strlen(li.command), command_len);
    EXPECT_STREQ(li.ttyname, "/dev/pts/3");
    EXPECT_EQ(strvec(li.runargv).size(), 3u);
    const std::string text = err.take();
    EXPECT_TRUE(contains(text, ": iolog_parse_json_object: unable to allocate memory\n")) << text;
    const std::string warn = logs.warn();
    EXPECT_TRUE(contains(warn, "iolog_parse_json_object: unable to allocate memory")) << warn;
    EXPECT_EQ(logs.err(), "");
}

TEST(LoginfoRecord, FreeEmptiesAndMayRepeat)
{
    iolog_loginfo li;
    // Filling with a nonzero pattern first shows that init sets every field itself and does not
    // rely on earlier contents.
    std::memset(&li, 0x5a, sizeof li);
    iolog_loginfo_init(&li);
    EXPECT_TRUE(is_empty(li));
    // The values are heap-allocated so that free has real memory to release. calloc leaves
    // runargv[1] null as the vector's terminator.
    li.command = strdup("/bin/ls");
    li.runargv = static_cast<char **>(std::calloc(2, sizeof(char *)));
    li.runargv[0] = strdup("ls");
    li.columns = 80;
    iolog_loginfo_free(&li);
    EXPECT_TRUE(is_empty(li));
    // A second free on the already emptied record must leave it empty.
    iolog_loginfo_free(&li);
    EXPECT_TRUE(is_empty(li));
}

} // namespace
