// SPDX-License-Identifier: MIT
// verify_logjson as a program: run on small files in a scratch directory,
// with its exit status, standard output and standard error checked whole.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "text_comparer.hpp"

namespace {

using result = vesk::test::program_result;

class VerifyLogjson : public testing::Test {
protected:
    // Writes a file in the scratch directory and returns its path.
    std::string file(const std::string &name, const std::string &text)
    {
        return dir_.write(name, text);
    }

    // Runs the program (as "verify_logjson") in the scratch directory; with
    // max_files, it starts with only the standard streams open and may open
    // no descriptor numbered max_files or above.
    // With by_owner_rights, it runs without the capabilities that let root
    // pass over a file's permissions, so that they count for root too (it
    // stays root, and reaches the program wherever that lies).
    result run(const std::vector<std::string> &args, rlim_t max_files = 0,
               bool by_owner_rights = false)
    {
        vesk::test::run_options opts;
        opts.cwd = dir_.path();
        opts.in_child = [max_files, by_owner_rights] {
            if (by_owner_rights && geteuid() == 0 &&
                (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
                 prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0 ||
                 prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0))
                return false;
            if (max_files == 0)
                return true;
            close_range(3, ~0U, 0);
            rlimit lim{};
            getrlimit(RLIMIT_NOFILE, &lim);
            lim.rlim_cur = max_files;
            return setrlimit(RLIMIT_NOFILE, &lim) == 0;
        };
        std::vector<std::string> argv{"verify_logjson"};
        argv.insert(argv.end(), args.begin(), args.end());
        const result r = vesk::test::run_program(VERIFY_LOGJSON, argv, opts);
        EXPECT_NE(r.status, -1) << r.describe();
        return r;
    }

    // Expects big.in, printed as ok, to fail against an expected output that
    // differs from ok in the last byte of the line [start, end): the line
    // is reported whole as line lineno, with and without -c.
    void expect_mismatch_on_line(const std::string &ok, size_t start, size_t end,
                                 size_t lineno)
    {
        std::string bad = ok;
        bad[end - 1] = bad[end - 1] == 'X' ? 'Y' : 'X';
        file("big.out.ok", bad);
        const std::string err = "big.out.ok: mismatch on line " + std::to_string(lineno) +
                                "\nexpected: " + bad.substr(start, end + 1 - start) +
                                "got     : " + ok.substr(start, end - start) + "\n";
        for (const char *option : {"", "-c"}) {
            SCOPED_TRACE(option);
            const result r = *option != '\0' ? run({option, "big.in"}) : run({"big.in"});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, err);
        }
    }

    vesk::test::scratch_dir dir_;
};

const std::string input = "{\"cmd\": \"/bin/ls\", \"argv\": [ \"ls\", \"-l\" ], \"uid\": 0 }\n";
const std::string printed = "{\n"
                            "    \"cmd\": \"/bin/ls\",\n"
                            "    \"argv\": [\n"
                            "        \"ls\",\n"
                            "        \"-l\"\n"
                            "    ],\n"
                            "    \"uid\": 0\n"
                            "}\n";

// The writer's text: what the program prints with -c between "{" and "\n}\n".
const std::string generated = printed.substr(1, printed.size() - 4);

std::string summary(int tests, int errors, int rate)
{
    return "iolog_json: " + std::to_string(tests) + (tests == 1 ? " test" : " tests") +
           " run, " + std::to_string(errors) + " errors, " + std::to_string(rate) +
           "% success rate\n";
}

TEST_F(VerifyLogjson, PassesAgainstItsExpectedOutput)
{
    file("t.in", input);
    file("t.out.ok", printed);
    const result r = run({"t.in"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, summary(1, 0, 100));
    EXPECT_EQ(r.err, "");
}

TEST_F(VerifyLogjson, ExpectedOutputFileRules)
{
    struct rule_case {
        const char *desc;
        const char *input_name;
        std::string input_text;
        const char *expected_name; // null: none written
        std::string expected_text;
        int status;
        std::string err;
    };
    const rule_case cases[] = {
        {"no expected file, input in printed layout", "p.in", printed, nullptr, "", 0, ""},
        {"no expected file, input not in printed layout", "q.in", input, nullptr, "", 1,
         // The report shows as many generated bytes as the expected line
         // has, line breaks and all.
         "q.in: mismatch on line 1\nexpected: " + input +
             "got     : " + generated.substr(1, input.size() - 1) + "\n"},
        {"name without .in compared with itself", "t.json", printed, "t.json.out.ok", "{\n}\n", 0,
         ""},
        {"only the first lines expected", "a.in", input, "a.out.ok",
         "{\n    \"cmd\": \"/bin/ls\",\n    \"argv\": [\n", 0, ""},
        {"no closing line", "b.in", input, "b.out.ok", printed.substr(0, printed.size() - 2), 0,
         ""},
        {"no opening line", "c.in", input, "c.out.ok", printed.substr(2), 0, ""},
        {"closing brace without newline", "d.in", input, "d.out.ok",
         printed.substr(0, printed.size() - 1), 1,
         "d.out.ok: mismatch on line 8\nexpected: }got     : \n"},
        {"different value", "e.in", input, "e.out.ok",
         "{\n    \"cmd\": \"/bin/ls\",\n    \"argv\": [\n        \"ls\",\n        \"-la\"\n", 1,
         "e.out.ok: mismatch on line 5\n"
         "expected:         \"-la\"\n"
         "got     :         \"-l\"\n\n"},
        {"more lines than generated", "f.in", input, "f.out.ok", printed + "extra\n", 1,
         "f.out.ok: mismatch on line 9\nexpected: extra\ngot     : \n"},
        {"blank lines after the end still match", "g.in", input, "g.out.ok", printed + "\n\n", 0,
         ""},
        // The comparison of a line stops at a NUL byte in it, as the
        // generated text's end does.
        {"a NUL byte where the text ends", "h.in", input, "h.out.ok",
         printed.substr(0, printed.size() - 2) + std::string("\0junk\n", 6), 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        file(c.input_name, c.input_text);
        if (c.expected_name != nullptr)
            file(c.expected_name, c.expected_text);
        const result r = run({c.input_name});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, summary(1, c.status, c.status == 0 ? 100 : 0));
    }
}

// An expected-output file that is there but cannot be opened, or cannot be
// read, is no missing expected output nor one that ended at once: the file
// fails, with a warning naming it and the error.
TEST_F(VerifyLogjson, ExpectedOutputThatCannotBeOpenedOrReadFails)
{
    // Reading a process's own memory at offset 0, which is never mapped,
    // fails with EIO: a read error any user can cause.  That case comes
    // last, as it skips the rest of the test where /proc cannot give it.
    bool proc_mem_fails = false;
    if (const int fd = open("/proc/self/mem", O_RDONLY); fd != -1) {
        char byte;
        proc_mem_fails = read(fd, &byte, 1) == -1 && errno == EIO;
        close(fd);
    }
    struct unreadable_case {
        const char *desc;
        const char *name;
        std::vector<std::string> options;
        std::string err;
        std::string out; // before the summary
    };
    const unreadable_case cases[] = {
        // Nothing is parsed or printed when the file cannot be opened.
        {"a loop of links", "l", {"-c"},
         "verify_logjson: l.out.ok: Too many levels of symbolic links\n", ""},
        {"no descriptor left", "m", {}, "verify_logjson: m.out.ok: Too many open files\n", ""},
        {"no permission", "n", {}, "verify_logjson: n.out.ok: Permission denied\n", ""},
        {"a directory", "d", {}, "verify_logjson: d.out.ok: Is a directory\n", ""},
        {"a directory, with -c", "d", {"-c"}, "verify_logjson: d.out.ok: Is a directory\n",
         printed},
        {"a read error", "e", {}, "verify_logjson: e.out.ok: Input/output error\n", ""},
    };
    ASSERT_EQ(symlink("l2", (dir_ / "l.out.ok").c_str()), 0) << std::strerror(errno);
    ASSERT_EQ(symlink("l.out.ok", (dir_ / "l2").c_str()), 0) << std::strerror(errno);
    file("m.out.ok", "{\n    \"something\": \"else\"\n}\n");
    file("n.out.ok", "{\n    \"something\": \"else\"\n}\n");
    ASSERT_EQ(chmod((dir_ / "n.out.ok").c_str(), 0), 0) << std::strerror(errno);
    ASSERT_EQ(mkdir((dir_ / "d.out.ok").c_str(), 0755), 0) << std::strerror(errno);
    ASSERT_EQ(symlink("/proc/self/mem", (dir_ / "e.out.ok").c_str()), 0) << std::strerror(errno);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        if (std::string(c.name) == "e" && !proc_mem_fails)
            GTEST_SKIP() << "reading /proc/self/mem at offset 0 does not fail with EIO here";
        // The input is in the printed layout: compared with itself, it
        // would pass.
        file(std::string(c.name) + ".in", printed);
        std::vector<std::string> args = c.options;
        args.push_back(std::string(c.name) + ".in");
        // Four descriptors: the standard streams and the input.
        const std::string name = c.name;
        const result r = run(args, name == "m" ? 4 : 0, name == "n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, c.out + summary(1, 1, 0));
    }
}

// An expected line is reported as it was read, NUL bytes and all.
TEST_F(VerifyLogjson, MismatchReportShowsTheWholeExpectedLine)
{
    const std::string line = std::string("    \"cmd\": \"/bin/\0ls\",", 22);
    file("t.in", input);
    file("t.out.ok", "{\n" + line + "\n");
    result r = run({"t.in"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "t.out.ok: mismatch on line 2\nexpected: " + line +
                         "\ngot     : " + generated.substr(1, line.size()) + "\n");

    // The last line, without its newline: the report adds none.
    file("t.out.ok", "{\n" + line);
    r = run({"t.in"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "t.out.ok: mismatch on line 2\nexpected: " + line +
                         "got     : " + generated.substr(1, line.size()) + "\n");
}

TEST_F(VerifyLogjson, PrintsWhatItGeneratedWithC)
{
    file("t.in", input);
    file("t.out.ok", "{\n    \"cmd\": \"/bin/sh\",\n");
    const result r = run({"-c", "t.in"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "t.out.ok: mismatch on line 2\n"
                     "expected:     \"cmd\": \"/bin/sh\",\n"
                     "got     :     \"cmd\": \"/bin/ls\",\n");
    EXPECT_EQ(r.out, printed + summary(1, 1, 0));
}

TEST_F(VerifyLogjson, CountsEachFailingFileOnce)
{
    file("good.in", input);
    file("good.out.ok", printed);
    file("syntax.in", "\"top\"\n");
    file("empty.in", "\n\n");
    file("bad.in", input);
    file("bad.out.ok", "{\n    nothing like it\n");
    const result r = run({"good.in", "missing.in", "syntax.in", "empty.in", "bad.in"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, summary(5, 4, 20));
    EXPECT_EQ(r.err, "verify_logjson: missing.in: No such file or directory\n"
                     "verify_logjson: syntax.in:1:0: unexpected string\n"
                     "verify_logjson: missing JSON_OBJECT\n"
                     "bad.out.ok: mismatch on line 2\n"
                     "expected:     nothing like it\n"
                     "got     :     \"cmd\": \"/bin/ls\n");
}

TEST_F(VerifyLogjson, PluralSummaryAndHalfSuccess)
{
    file("good.in", printed);
    file("bad.in", "{ \"a\": 1.5 }\n");
    const result r = run({"good.in", "bad.in"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, summary(2, 1, 50));
    EXPECT_EQ(r.err, "verify_logjson: bad.in:1:7: 1.5: invalid value\n");
}

// Large outputs are compared while they are written; the verdict and the
// report must be those of comparing the finished text, which -c does.
TEST_F(VerifyLogjson, LargeOutputsCompareAsAWhole)
{
    std::string in = "{\n", ok = "{";
    for (int i = 0; i < 3000; i++) {
        const std::string name = "member_" + std::to_string(i);
        const std::string value(size_t(100 + i % 400), char('a' + i % 26));
        in += (i > 0 ? ",\n  \"" : "  \"") + name + "\": [ \"" + value + "\", " +
              std::to_string(i) + " ]";
        ok += std::string(i > 0 ? "," : "") + "\n    \"" + name + "\": [\n        \"" + value +
              "\",\n        " + std::to_string(i) + "\n    ]";
    }
    in += "\n}\n";
    ok += "\n}\n";
    ASSERT_GT(ok.size(), 1000000u);
    file("big.in", in);

    struct big_case {
        const char *desc;
        std::string expected;
    };
    const size_t late = ok.find("member_2900");
    const big_case cases[] = {
        {"all of it", ok},
        {"a late line differs", ok.substr(0, late) + "X" + ok.substr(late + 1)},
        // The report shows as much text as the expected line is long,
        // across many generated lines.
        {"a long line differs late", ok.substr(0, late) + std::string(400000, 'y') + "\n"},
        {"a long line matches up to the end", ok.substr(0, late) + ok.substr(late, 90000) +
                                                   "Z\n"},
        {"text ends early", ok.substr(0, ok.size() - 2) + "more\n"},
        {"no expected lines past the first", "{\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        file("big.out.ok", c.expected);
        const result streamed = run({"big.in"});
        const result whole = run({"-c", "big.in"});
        EXPECT_EQ(streamed.err, whole.err);
        EXPECT_EQ(streamed.status, whole.status);
        EXPECT_EQ(streamed.status, c.expected == ok || c.expected == "{\n" ? 0 : 1);
        EXPECT_EQ(whole.out, ok + streamed.out);
    }
}

// An input object of text members and its printed layout, at least
// min_size bytes long printed: member i is "<key><i>", a run of
// min_len + i % spread letters.
struct input_and_printed {
    std::string in, ok;
};
input_and_printed text_members(size_t min_size, char key, size_t min_len, size_t spread)
{
    input_and_printed t{"{\n", "{"};
    for (size_t i = 0; t.ok.size() < min_size; i++) {
        const std::string member = "\"" + std::string(1, key) + std::to_string(i) + "\": \"" +
                                   std::string(min_len + i % spread, char('a' + i % 26)) + "\"";
        t.in += (i > 0 ? ",\n  " : "  ") + member;
        t.ok += std::string(i > 0 ? "," : "") + "\n    " + member;
    }
    t.in += "\n}\n";
    t.ok += "\n}\n";
    return t;
}

// Lines that match the text are passed over many at a time; a line that
// differs anywhere is still reported with its own number and text, before
// and after the writer's first parts and the reader's first blocks.
TEST_F(VerifyLogjson, MismatchAnywhereKeepsItsLineNumber)
{
    const auto [in, ok] = text_members(3 * line_reader::BLOCK, 'k', 10, 90);
    file("big.in", in);
    const size_t lines = size_t(std::count(ok.begin(), ok.end(), '\n'));
    for (const size_t lineno : {size_t{2}, size_t{3}, size_t{1000}, size_t{1500}, size_t{4001},
                                lines / 2, lines - 2, lines - 1}) {
        SCOPED_TRACE("line " + std::to_string(lineno));
        size_t start = 0;
        for (size_t n = 1; n < lineno; n++)
            start = ok.find('\n', start) + 1;
        expect_mismatch_on_line(ok, start, ok.find('\n', start), lineno);
    }
}

// The expected output is read a block at a time; a line that runs from one
// block into the next is one line all the same, in the line number and the
// lines of the report.
TEST_F(VerifyLogjson, ALineAcrossReadBlocksIsOneLine)
{
    constexpr size_t block = line_reader::BLOCK;
    const auto [in, ok] = text_members(block + 4096, 'm', 900, 200);
    file("big.in", in);
    // The line that holds the first block's end, changed at its last byte.
    const size_t start = ok.rfind('\n', block) + 1;
    const size_t end = ok.find('\n', block);
    ASSERT_LT(start + 2, block);
    ASSERT_GT(end, block + 2);
    const auto lineno = std::count(ok.begin(), ok.begin() + ptrdiff_t(start), '\n') + 1;
    expect_mismatch_on_line(ok, start, end, size_t(lineno));
}

TEST_F(VerifyLogjson, ExitStatusStaysAFailurePast255)
{
    const std::vector<std::string> args(256, "missing.in");
    const result r = run(args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, summary(256, 256, 0));
}

TEST_F(VerifyLogjson, KeepsNoDescriptorFromOneFileToTheNext)
{
    // Thirty passing files under a limit of 16 descriptors: a file left
    // open per input would run out after a few of them.
    std::vector<std::string> args;
    for (int i = 0; i < 30; i++) {
        const std::string name = "t" + std::to_string(i);
        file(name + ".in", input);
        file(name + ".out.ok", printed);
        args.push_back(name + ".in");
    }
    const result r = run(args, 16);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, summary(30, 0, 100));
    EXPECT_EQ(r.err, "");
}

TEST_F(VerifyLogjson, Usage)
{
    const std::string usage = "usage: verify_logjson [-c] input_file ...\n";
    result r = run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, usage);
    EXPECT_EQ(r.out, "");
    r = run({"-c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, usage);
    r = run({"-x", "t.in"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "verify_logjson: invalid option -- 'x'\n" + usage);
}

// An input that cannot be rewound (a pipe, a FIFO) and has no expected
// output of its own is compared with itself all the same, read once: it
// passes or fails just as the same text in a file does, and is never
// counted as passed unread.
TEST_F(VerifyLogjson, InputThatCannotBeRewound)
{
    struct unrewindable_case {
        const char *desc;
        bool fifo;                 // else /dev/stdin on a pipe
        std::vector<std::string> options;
        std::string text;
        const char *expected_name; // null: none written
        int status;
        std::string out; // before the summary
    };
    const std::string stdin_name = "/dev/stdin";
    const unrewindable_case cases[] = {
        {"pipe, in printed layout", false, {}, printed, nullptr, 0, ""},
        {"pipe, not in printed layout", false, {}, input, nullptr, 1, ""},
        {"pipe, with -c", false, {"-c"}, input, nullptr, 1, printed},
        {"pipe, empty", false, {}, "", nullptr, 1, ""},
        {"FIFO, in printed layout", true, {}, printed, nullptr, 0, ""},
        {"FIFO, not in printed layout", true, {}, input, nullptr, 1, ""},
        {"FIFO with its own expected output", true, {}, input, "f.out.ok", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        std::string name = stdin_name;
        vesk::test::run_options opts;
        opts.cwd = dir_.path();
        pid_t writer = -1;
        if (c.fifo) {
            name = "f.in";
            unlink((dir_ / "f.out.ok").c_str());
            unlink((dir_ / name).c_str());
            if (c.expected_name != nullptr)
                file(c.expected_name, printed);
            ASSERT_EQ(mkfifo((dir_ / name).c_str(), 0600), 0) << std::strerror(errno);
            std::fflush(nullptr);
            writer = fork();
            if (writer == 0) {
                const int fd = open((dir_ / name).c_str(), O_WRONLY);
                _exit(fd != -1 && write(fd, c.text.data(), c.text.size()) == ssize_t(c.text.size())
                          ? 0
                          : 1);
            }
        } else {
            opts.input = c.text;
        }
        std::vector<std::string> args{"verify_logjson"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(name);
        const vesk::test::program_result r = vesk::test::run_program(VERIFY_LOGJSON, args, opts);
        if (writer > 0) {
            int wstatus = 0;
            kill(writer, SIGKILL);
            waitpid(writer, &wstatus, 0);
        }
        std::string err;
        if (c.text.empty())
            err = "verify_logjson: missing JSON_OBJECT\n";
        else if (c.status != 0)
            err = name + ": mismatch on line 1\nexpected: " + input +
                  "got     : " + generated.substr(1, input.size() - 1) + "\n";
        EXPECT_EQ(r.status, c.status) << r.describe();
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.out, c.out + summary(1, c.status, c.status == 0 ? 100 : 0));
    }
}

} // namespace
