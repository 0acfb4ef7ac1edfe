// SPDX-License-Identifier: MIT
// Debug lines, exec lines, traces and the caller-side warning forms, read
// back from real debug files.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>

#include "debug_fixture.hpp"
#include "util/compat.hpp"

// The warn and fatal forms further down log under this subsystem, so their tests set up util files
// to read those lines back.
#define VESK_DEBUG_SUBSYS VESK_DEBUG_UTIL

namespace {

using vesk::test::capture_stderr;

// Empty subclass that gives the tests here their own suite name on top of the shared debug
// fixture, which supplies reg_file, add_file, messages and the other helpers.
class output : public vesk::test::debug_fixture {};

// Util subsystem at info priority; the line_pieces rows OR extra flag bits such as
// VESK_DEBUG_ERRNO or VESK_DEBUG_LINENO onto it.
constexpr unsigned UTIL_INFO = VESK_DEBUG_UTIL | VESK_DEBUG_INFO;

TEST_F(output, line_pieces)
{
    // One row per call: the flags added to UTIL_INFO, the format (null in some rows), the errno in
    // force, the location passed, and the exact line expected back.
    struct line_case {
        const char *what;
        unsigned flags;
        const char *fmt;
        int err;
        const char *func;
        int line;
        const char *want;
    };
    // The errno text is appended only under VESK_DEBUG_ERRNO and only when errno is not 0. The " @
    // func() :line" location is added only under VESK_DEBUG_LINENO, with a non-null function and a
    // non-zero line. Trailing newlines are dropped. A null format leaves just the errno text, or
    // an empty line. INT_MIN is written out in full as -2147483648.
    const line_case cases[] = {
        {"both flags", VESK_DEBUG_ERRNO | VESK_DEBUG_LINENO, "bad value", ENOENT, "parse", 42,
         "bad value: No such file or directory @ parse() :42"},
        {"no flags", 0, "bad value", ENOENT, "parse", 42, "bad value"},
        {"location alone", VESK_DEBUG_LINENO, "x", ENOENT, "parse", 7, "x @ parse() :7"},
        {"line 0 has no location", VESK_DEBUG_LINENO, "x", 0, "parse", 0, "x"},
        {"null function has no location", VESK_DEBUG_LINENO, "x", 0, nullptr, 3, "x"},
        {"errno flag with errno 0", VESK_DEBUG_ERRNO, "x", 0, "f", 1, "x"},
        {"trailing newlines dropped", 0, "two newlines\n\n", 0, "f", 1, "two newlines"},
        {"null format with errno", VESK_DEBUG_ERRNO, nullptr, EACCES, "f", 1,
         "Permission denied"},
        {"null format, errno and location", VESK_DEBUG_ERRNO | VESK_DEBUG_LINENO, nullptr,
         EACCES, "f", 9, "Permission denied @ f() :9"},
        {"null format alone", 0, nullptr, EACCES, "f", 1, ""},
        {"only newlines with errno", VESK_DEBUG_ERRNO, "\n", EPERM, "f", 1,
         "Operation not permitted"},
        {"negative line", VESK_DEBUG_LINENO, "x", 0, "f", -2147483647 - 1,
         "x @ f() :-2147483648"},
    };
    // Registers one debug file, "log", that takes util messages up to info priority; a negative
    // slot means the registration failed.
    ASSERT_GE(reg_file("prog", "log", "util@info"), 0);
    std::vector<std::string> want;
    for (const auto &c : cases) {
        // errno is set before each call because the ERRNO flag reads it, and it is checked
        // afterwards to show the call leaves it untouched.
        errno = c.err;
        // The formats come from the table (a null one among them) and hold
        // no conversions, which is what the rows are about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        vesk_debug_printf2_v1(c.func, "", c.line, UTIL_INFO | c.flags, c.fmt);
#pragma GCC diagnostic pop
        EXPECT_EQ(errno, c.err) << c.what;
        want.push_back(c.want);
    }
    // Every call writes a line, even the empty one, so the counts must match one to one before the
    // rows are compared in order.
    const auto got = messages("log");
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_EQ(got[i], want[i]) << cases[i].what;
}

TEST_F(output, file_name_goes_between_function_and_line)
{
    ASSERT_GE(reg_file("prog", "log", "util@info"), 0);
    // With a non-empty file name the location reads "parse() conf.cpp:12", with the file name set
    // off by a space; with an empty one, as in the table above, only ":line" follows the function.
    vesk_debug_printf2_v1("parse", "conf.cpp", 12, UTIL_INFO | VESK_DEBUG_LINENO, "%s=%d", "n", 3);
    EXPECT_EQ(messages("log"), std::vector<std::string>{"n=3 @ parse() conf.cpp:12"});
}

TEST_F(output, long_messages_are_written_whole)
{
    ASSERT_GE(reg_file("prog", "log", "util@info"), 0);
    // Lengths just under, at and well over 1024 characters; none may be cut short or split into
    // several lines.
    for (size_t len : {size_t(1023), size_t(1024), size_t(5000)}) {
        const std::string msg(len, 'm');
        vesk_debug_printf2_v1("f", "", 1, UTIL_INFO, "%s", msg.c_str());
    }
    const auto got = messages("log");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], std::string(1023, 'm'));
    EXPECT_EQ(got[1], std::string(1024, 'm'));
    EXPECT_EQ(got[2], std::string(5000, 'm'));
}

TEST_F(output, each_output_gets_what_its_settings_want)
{
    // Three files with their own settings: util up to info, every subsystem up to debug, and exec
    // at warn only.
    add_file("info.log", "util@info");
    add_file("all.log", "all@debug");
    add_file("exec.log", "exec@warn");
    ASSERT_GE(reg("prog"), 0);
    vesk_debug_printf2_v1("f", "", 1, VESK_DEBUG_UTIL | VESK_DEBUG_INFO, "util info");
    vesk_debug_printf2_v1("f", "", 1, VESK_DEBUG_UTIL | VESK_DEBUG_TRACE, "util trace");
    vesk_debug_printf2_v1("f", "", 1, VESK_DEBUG_EXEC | VESK_DEBUG_WARN, "exec warn");
    vesk_debug_printf2_v1("f", "", 1, VESK_DEBUG_EXEC | VESK_DEBUG_NOTICE, "exec notice");
    // A message that has a priority but no subsystem bits reaches none of the files, not even the
    // all@debug one.
    vesk_debug_printf2_v1("f", "", 1, VESK_DEBUG_DEBUG, "no subsystem");
    // The util trace misses info.log because trace ranks below info, and the exec notice misses
    // exec.log because notice ranks below warn.
    EXPECT_EQ(messages("info.log"), std::vector<std::string>{"util info"});
    EXPECT_EQ(messages("all.log"), (std::vector<std::string>{"util info", "util trace",
                                                             "exec warn", "exec notice"}));
    EXPECT_EQ(messages("exec.log"), std::vector<std::string>{"exec warn"});
}

TEST_F(output, no_active_instance_writes_nothing_and_keeps_errno)
{
    ASSERT_GE(reg_file("prog", "log", "all@debug"), 0);
    // Setting the active instance to -1 keeps the registration but sends nothing anywhere: every
    // form below writes nothing, and vesk_debug_wanted_v1 reports false.
    vesk_debug_set_active_instance_v1(-1);
    char arg0[] = "ls";
    char *argv[] = {arg0, nullptr};
    // errno is set to EILSEQ so that any change made by the calls below shows up at the check.
    errno = EILSEQ;
    vesk_debug_printf2_v1("f", "", 1, UTIL_INFO | VESK_DEBUG_ERRNO, "x");
    vesk_debug_execve2_v1(UTIL_INFO, "/bin/ls", argv, nullptr);
    vesk_debug_enter_v1("f", "", 1, VESK_DEBUG_UTIL);
    vesk_debug_exit_int_v1("f", "", 2, VESK_DEBUG_UTIL, 3);
    vesk_debug_exit_str_masked_v1("f", "", 2, VESK_DEBUG_UTIL, "secret");
    EXPECT_FALSE(vesk_debug_wanted_v1(UTIL_INFO));
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(content("log"), "");
}

TEST_F(output, errno_is_left_as_found)
{
    ASSERT_GE(reg_file("prog", "log", "all@debug"), 0);
    char arg0[] = "ls";
    char *argv[] = {arg0, nullptr};
    errno = EILSEQ;
    // With an active instance, the four forms routed through the log each add a line. The write2
    // call goes to descriptor -1, fails there, and still leaves errno as it was.
    vesk_debug_printf2_v1("f", "", 1, UTIL_INFO | VESK_DEBUG_ERRNO, "x");
    vesk_debug_execve2_v1(UTIL_INFO, "/bin/ls", argv, argv);
    vesk_debug_enter_v1("f", "", 1, VESK_DEBUG_UTIL);
    vesk_debug_exit_v1("f", "", 2, VESK_DEBUG_UTIL);
    vesk_debug_write2_v1(-1, "f", "", 1, "bad fd", 6, 0); // the write fails with EBADF
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(messages("log").size(), 4u);
}

TEST_F(output, trace_forms)
{
    ASSERT_GE(reg_file("prog", "log", "util@trace"), 0);
    const unsigned U = VESK_DEBUG_UTIL;
    int object = 0;
    char ptrtext[64];
    // The expected text for the pointer is made with %p, because that format depends on the C
    // library.
    std::snprintf(ptrtext, sizeof(ptrtext), "%p", static_cast<void *>(&object));

    // The values take the whole width of their types, whatever that is on
    // this architecture; the time form is 64-bit everywhere.
    vesk_debug_enter_v1("fn", "", 10, U);
    // Trace lines carry the location even without VESK_DEBUG_LINENO, and they show the function
    // name without "()". The empty file name leaves just ":line".
    vesk_debug_exit_v1("fn", "", 11, U);
    vesk_debug_exit_int_v1("fn", "", 12, U, -7);
    vesk_debug_exit_long_v1("fn", "", 13, U, LONG_MIN);
    // The id form prints its value as a signed 32-bit number, so UINT32_MAX comes back as -1.
    vesk_debug_exit_id_v1("fn", "", 14, U, UINT32_MAX);
    vesk_debug_exit_size_v1("fn", "", 15, U, SIZE_MAX);
    vesk_debug_exit_ssize_v1("fn", "", 16, U, -1);
    vesk_debug_exit_time_v1("fn", "", 17, U, INT64_MIN);
    // The three bool calls expect 1 and 3 to print true and 2 to print false.
    vesk_debug_exit_bool_v1("fn", "", 18, U, 1);
    vesk_debug_exit_bool_v1("fn", "", 19, U, 2);
    vesk_debug_exit_bool_v1("fn", "", 20, U, 3);
    vesk_debug_exit_str_v1("fn", "", 21, U, "text");
    vesk_debug_exit_str_v1("fn", "", 22, U, nullptr);
    // The masked form prints one '*' per character, up to 80: "hello" comes back as five stars and
    // the 100-character string as 80. A null string still shows as (null), and an empty one as
    // nothing after ":= ".
    vesk_debug_exit_str_masked_v1("fn", "", 23, U, "hello");
    vesk_debug_exit_str_masked_v1("fn", "", 24, U, std::string(100, 'p').c_str());
    vesk_debug_exit_str_masked_v1("fn", "", 25, U, nullptr);
    vesk_debug_exit_str_masked_v1("fn", "", 26, U, "");
    vesk_debug_exit_ptr_v1("fn", "", 27, U, &object);
    // A non-empty file name fills the gap between "@ " and ":28".
    vesk_debug_enter_v1("fn", "f.cpp", 28, U);

    const std::vector<std::string> want = {
        "-> fn @ :10",
        "<- fn @ :11",
        "<- fn @ :12 := -7",
        "<- fn @ :13 := " + std::to_string(LONG_MIN),
        "<- fn @ :14 := -1",
        "<- fn @ :15 := " + std::to_string(SIZE_MAX),
        "<- fn @ :16 := -1",
        "<- fn @ :17 := -9223372036854775808",
        "<- fn @ :18 := true",
        "<- fn @ :19 := false",
        "<- fn @ :20 := true",
        "<- fn @ :21 := text",
        "<- fn @ :22 := (null)",
        "<- fn @ :23 := *****",
        "<- fn @ :24 := " + std::string(80, '*'),
        "<- fn @ :25 := (null)",
        "<- fn @ :26 := ",
        std::string("<- fn @ :27 := ") + ptrtext,
        "-> fn @ f.cpp:28",
    };
    EXPECT_EQ(messages("log"), want);
}

TEST_F(output, traces_need_the_trace_priority)
{
    // Neither file takes traces: the util file stops at info, which ranks above trace, and the
    // args file is for another subsystem.
    add_file("info.log", "util@info");
    add_file("other.log", "args@debug");
    ASSERT_GE(reg("prog"), 0);
    vesk_debug_enter_v1("fn", "", 1, VESK_DEBUG_UTIL);
    vesk_debug_exit_int_v1("fn", "", 2, VESK_DEBUG_UTIL, 0);
    EXPECT_EQ(content("info.log"), "");
    EXPECT_EQ(content("other.log"), "");
}

TEST_F(output, exec_lines)
{
    // At info an exec line shows the program and its arguments; at debug it also shows the
    // environment.
    add_file("info.log", "util@info");
    add_file("debug.log", "util@debug");
    ASSERT_GE(reg("prog"), 0);
    char ls[] = "ls", dash_l[] = "-l", home[] = "HOME=/x", pathv[] = "PATH=/y";
    char *argv[] = {ls, dash_l, nullptr};
    char *envp[] = {home, pathv, nullptr};
    // An array that holds only its terminator is treated like a null array: its brackets are left
    // out.
    char *none[] = {nullptr};

    vesk_debug_execve2_v1(UTIL_INFO, "/bin/ls", argv, envp);
    vesk_debug_execve2_v1(UTIL_INFO, "/bin/ls", none, envp);
    vesk_debug_execve2_v1(UTIL_INFO, "/bin/ls", none, none);
    vesk_debug_execve2_v1(UTIL_INFO, "/bin/ls", nullptr, nullptr);
    // An exec line at trace priority reaches only the debug file.
    vesk_debug_execve2_v1(VESK_DEBUG_UTIL | VESK_DEBUG_TRACE, "/bin/ls", argv, envp);

    EXPECT_EQ(messages("info.log"),
              (std::vector<std::string>{"exec /bin/ls [ls -l]", "exec /bin/ls", "exec /bin/ls",
                                        "exec /bin/ls"}));
    EXPECT_EQ(messages("debug.log"),
              (std::vector<std::string>{"exec /bin/ls [ls -l] [HOME=/x PATH=/y]",
                                        "exec /bin/ls [HOME=/x PATH=/y]", "exec /bin/ls",
                                        "exec /bin/ls", "exec /bin/ls [ls -l] [HOME=/x PATH=/y]"}));
}

TEST_F(output, long_exec_lines_are_written_whole)
{
    ASSERT_GE(reg_file("prog", "log", "util@info"), 0);
    // "exec /p [" + arg + "]" around the 4096-character boundary.
    for (size_t total : {size_t(4095), size_t(4096), size_t(9000)}) {
        // "exec /p [" is 9 characters and "]" is one more, so the argument is the total minus 10:
        // 4085, 4086 and 8990 characters.
        std::string arg(total - std::string("exec /p [").size() - 1, 'a');
        char *argv[] = {arg.data(), nullptr};
        vesk_debug_execve2_v1(UTIL_INFO, "/p", argv, nullptr);
    }
    const auto got = messages("log");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].size(), 4095u);
    EXPECT_EQ(got[1].size(), 4096u);
    EXPECT_EQ(got[2], "exec /p [" + std::string(9000 - 10, 'a') + "]");
}

TEST_F(output, empty_active_slot_is_warned_about)
{
    // The test asserts slots 0 to 2, so it needs a registry that no earlier test in the process
    // has used.
    if (!registry_is_fresh())
        GTEST_SKIP() << "counts slots: needs a fresh process (run it through ctest)";
    ASSERT_EQ(reg("a"), 0);
    ASSERT_EQ(reg("b"), 1);
    ASSERT_EQ(reg("c"), 2);
    // Slot 1 is emptied while slot 2 stays, so 1 is still in range and can be made active with
    // nothing in it.
    ASSERT_EQ(vesk_debug_deregister_v1(1), 0);
    vesk_debug_set_active_instance_v1(1);
    char *none[] = {nullptr};
    errno = E2BIG;
    // Each call finds the active slot empty and prints one warning to stderr. The enter form
    // reports under vesk_debug_vprintf2_v1's name, as the expected text shows.
    const std::string err = capture_stderr([&] {
        vesk_debug_printf2_v1("f", "", 1, UTIL_INFO, "x");
        vesk_debug_execve2_v1(UTIL_INFO, "/bin/ls", none, none);
        vesk_debug_enter_v1("f", "", 1, VESK_DEBUG_UTIL);
    });
    EXPECT_EQ(errno, E2BIG);
    const std::string p = vesk::compat::getprogname();
    EXPECT_EQ(err, p + ": vesk_debug_vprintf2_v1: unregistered instance index 1\n" + p +
                       ": vesk_debug_execve2_v1: unregistered instance index 1\n" + p +
                       ": vesk_debug_vprintf2_v1: unregistered instance index 1\n");
    // The empty active slot also makes vesk_debug_wanted_v1 answer no.
    EXPECT_FALSE(vesk_debug_wanted_v1(UTIL_INFO));
}

TEST_F(output, write2_to_a_descriptor)
{
    const std::string name = path("direct");
    // vesk_debug_write2_v1 takes the descriptor, the location, the message bytes with their length
    // and an errno value directly, without going through an instance's settings.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_NE(fd, -1);
    const char msg[] = "abc\n\nnot part of it";
    // Only the first 5 bytes, "abc\n\n", are taken. Dropping the trailing newlines leaves "abc";
    // the ENOENT text follows, then the location, since a function and a line are given.
    vesk_debug_write2_v1(fd, "g", "h.c", 5, msg, 5, ENOENT);
    vesk_debug_write2_v1(fd, nullptr, nullptr, 0, msg, 0, 0);
    close(fd);
    // Before any registration the process id text may still be empty; what
    // follows the program name is checked from the end.
    const auto got = lines("direct");
    ASSERT_EQ(got.size(), 2u);
    const std::string tail = "abc: No such file or directory @ g() h.c:5";
    ASSERT_GE(got[0].size(), tail.size());
    EXPECT_EQ(got[0].substr(got[0].size() - tail.size()), tail);
    // The line starts with the program name.
    EXPECT_EQ(got[0].substr(0, std::strlen(vesk::compat::getprogname())), vesk::compat::getprogname());
}

TEST_F(output, warnx_forms_log_then_warn)
{
    ASSERT_GE(reg_file("prog", "log", "util@warn"), 0);
    // The call sits on the next source line, so the expected line number is this one plus one.
    const int line = __LINE__ + 1;
    // vesk_warnx writes "program: text" to stderr and also logs the text with its caller's
    // location at a priority the util@warn file takes.
    const std::string err = capture_stderr([] { vesk_warnx("bad %s", "thing"); });
    EXPECT_EQ(err, std::string(vesk::compat::getprogname()) + ": bad thing\n");
    // The lambda is the calling function here.
    EXPECT_EQ(messages("log"),
              std::vector<std::string>{"bad thing @ operator()() :" + std::to_string(line)});
}

TEST_F(output, fatalx_form_logs_at_err_then_exits)
{
    ASSERT_GE(reg_file("prog", "log", "util@err"), 0);
    const int line = __LINE__ + 1;
    // EXPECT_EXIT runs the call in a separate process, which must exit with status 1 and print the
    // text to stderr. The line that process logged stays in the file for the check below; its
    // function is the test body, hence TestBody().
    EXPECT_EXIT(vesk_fatalx("gave up on %d", 3), testing::ExitedWithCode(1), ": gave up on 3");
    EXPECT_EQ(messages("log"),
              std::vector<std::string>{"gave up on 3 @ TestBody() :" + std::to_string(line)});
}

TEST_F(output, warnx_form_without_instance_only_warns)
{
    // With no instance registered, vesk_warnx still prints to stderr; there is no file to log to.
    const std::string err = capture_stderr([] { vesk_warnx("plain"); });
    EXPECT_EQ(err, std::string(vesk::compat::getprogname()) + ": plain\n");
}

} // namespace
