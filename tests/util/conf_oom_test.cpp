// SPDX-License-Identifier: MIT
// Exhausted memory in the line reader, the configuration parsers and the
// key=value builder.  Each case runs again in a fresh image of this test
// whose allocator returns null for any block over 2 MiB, so that a large
// input makes one chosen allocation fail.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include <vesk/conf.h>
#include <vesk/util.h>

#include "test_support.hpp"
#include "util/compat.hpp"
#include "util/conf.hpp"

namespace {

using vesk::test::ALLOCATION_LIMIT;
using vesk::test::capture_stderr;
using vesk::test::scratch_dir;

// A text of prefix, n times fill and suffix, in memory the allocator does not
// count, so the test itself needs no large block.
class big_text {
  public:
    big_text(const std::string &prefix, size_t n, char fill, const std::string &suffix = "")
        : size_(prefix.size() + n + suffix.size() + 1)
    {
        void *p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        text_ = p == MAP_FAILED ? nullptr : static_cast<char *>(p);
        if (text_ != nullptr) {
            std::memcpy(text_, prefix.data(), prefix.size());
            std::memset(text_ + prefix.size(), fill, n);
            std::memcpy(text_ + prefix.size() + n, suffix.data(), suffix.size());
            text_[size_ - 1] = '\0';
        }
    }
    ~big_text()
    {
        if (text_ != nullptr)
            munmap(text_, size_);
    }
    const char *get() const { return text_; }

  private:
    size_t size_;
    char *text_;
};

// What the code under test wrote to standard error: the allocator's own
// notes about the refused blocks are left out.
template <typename Fn> std::string messages_of(Fn fn)
{
    const std::string all = capture_stderr(fn);
    std::string out;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t nl = all.find('\n', pos);
        nl = nl == std::string::npos ? all.size() : nl + 1;
        const std::string line = all.substr(pos, nl - pos);
        if (line.find("AddressSanitizer failed to allocate") == std::string::npos)
            out += line;
        pos = nl;
    }
    return out;
}

class state_guard {
  public:
    state_guard()
    {
        saved_ = vesk::compat::getprogname();
        vesk::compat::setprogname("oom_test");
        vesk::conf::vesk_conf_init(CONF_TYPE_ALL);
    }
    ~state_guard()
    {
        vesk::conf::vesk_conf_init(CONF_TYPE_ALL);
        vesk::compat::setprogname(saved_);
    }

  private:
    const char *saved_;
};

TEST(oom, limit_is_in_force)
{
    VESK_UNDER_ALLOCATION_LIMIT();
    void *p = std::malloc(ALLOCATION_LIMIT + 1);
    EXPECT_EQ(p, nullptr);
    std::free(p);
}

TEST(oom, line_buffer_cannot_grow)
{
    VESK_UNDER_ALLOCATION_LIMIT();
    // Three joined lines of 700000 bytes: the buffer grows to 1 MiB, then
    // 2 MiB, and cannot take the third (4 MiB); each physical line alone
    // still fits the private read buffer.
    scratch_dir dir;
    std::FILE *out = std::fopen(dir.path("in").c_str(), "w");
    ASSERT_NE(out, nullptr);
    for (char c : {'a', 'b', 'c'}) {
        for (size_t i = 0; i < 700000; i++)
            std::fputc(c, out);
        std::fputs(c == 'c' ? "\nnext\n" : "\\\n", out);
    }
    std::fclose(out);

    std::FILE *fp = std::fopen(dir.path("in").c_str(), "r");
    ASSERT_NE(fp, nullptr);
    char *buf = nullptr;
    size_t size = 0;
    unsigned int lineno = 0;
    EXPECT_EQ(vesk_parseln(&buf, &size, &lineno, fp), -1);
    // The caller keeps the buffer it had, with what had been joined.
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(size, ALLOCATION_LIMIT);
    EXPECT_EQ(std::strlen(buf), size_t(1400000));
    EXPECT_EQ(buf[699999], 'a');
    EXPECT_EQ(buf[700000], 'b');
    EXPECT_EQ(lineno, 3u);
    // Reading goes on after the line that did not fit.
    EXPECT_EQ(vesk_parseln(&buf, &size, &lineno, fp), 4);
    EXPECT_STREQ(buf, "next");
    std::free(buf);
    std::fclose(fp);
}

TEST(oom, parsers_report_and_keep_the_state)
{
    VESK_UNDER_ALLOCATION_LIMIT();
    state_guard guard;
    using namespace vesk::conf;
    ASSERT_EQ(parse_path("noexec /before", "f", 1), 1);
    ASSERT_EQ(parse_debug("prog /a all@debug", "f", 2), 1);

    const big_text huge_path("noexec /", ALLOCATION_LIMIT + 1, 'p');
    const big_text huge_debug("prog /b ", ALLOCATION_LIMIT + 1, 'd');
    const big_text huge_new_debug("newprog /c ", ALLOCATION_LIMIT + 1, 'd');
    const big_text huge_program("", ALLOCATION_LIMIT + 1, 'n', " /d all@debug");
    const big_text huge_plugin("sym /lib/x.so a=1 ", ALLOCATION_LIMIT + 1, 'o');
    const big_text huge_symbol("", ALLOCATION_LIMIT + 1, 's', " /lib/x.so");
    ASSERT_NE(huge_path.get(), nullptr);

    struct oom_case {
        const char *desc;
        int (*parser)(const char *, const char *, unsigned int) noexcept;
        const char *entry;
        const char *warning;
    };
    const oom_case cases[] = {
        {"path value", parse_path, huge_path.get(),
         "oom_test: parse_path: unable to allocate memory\n"},
        {"debug settings", parse_debug, huge_debug.get(),
         "oom_test: parse_debug: unable to allocate memory\n"},
        {"debug settings, new program", parse_debug, huge_new_debug.get(),
         "oom_test: parse_debug: unable to allocate memory\n"},
        {"debug program name", parse_debug, huge_program.get(),
         "oom_test: parse_debug: unable to allocate memory\n"},
        {"plugin option", parse_plugin, huge_plugin.get(),
         "oom_test: parse_plugin: unable to allocate memory\n"},
        {"plugin symbol", parse_plugin, huge_symbol.get(),
         "oom_test: parse_plugin: unable to allocate memory\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        const char *entry = c.entry;
        int ret = 99;
        const std::string err = messages_of([&] { ret = c.parser(entry, "f", 3); });
        EXPECT_EQ(ret, -1);
        EXPECT_EQ(err, c.warning);
    }

    EXPECT_STREQ(vesk_conf_noexec_path(), "/before");
    // The program that existed keeps its one debug file; the new one stays
    // listed, with none.
    const vesk_debug_file_list *files = vesk_conf_debug_files_v1("prog");
    ASSERT_NE(files, nullptr);
    ASSERT_NE(files->first, nullptr);
    EXPECT_STREQ(files->first->path, "/a");
    EXPECT_EQ(files->first->link.next, nullptr);
    const vesk_debug_file_list *new_files = vesk_conf_debug_files_v1("newprog");
    ASSERT_NE(new_files, nullptr);
    EXPECT_EQ(new_files->first, nullptr);
    // The program whose name could not be copied is not listed at all.
    size_t programs = 0;
    for (const conf_debug_entry *e = vesk_conf_debugging()->first; e != nullptr;
         e = e->entries.next)
        programs++;
    EXPECT_EQ(programs, 2u);
    EXPECT_EQ(vesk_conf_plugins()->first, nullptr);
}

TEST(oom, reader_stops_at_a_parser_failure)
{
    VESK_UNDER_ALLOCATION_LIMIT();
    // 300,000 options need a 2.4 MB vector, though their line fits.
    state_guard guard;
    scratch_dir dir;
    std::string options;
    for (int i = 0; i < 300000; i++)
        options += " o";
    const std::string path = dir.write("vesk.conf", "Path noexec /before\n"
                                                    "Plugin sym /lib/p.so" +
                                                        options +
                                                        "\n"
                                                        "Path sesh /after\n");
    int ret = 99;
    const std::string err =
        messages_of([&] { ret = vesk_conf_read_v1(path.c_str(), CONF_TYPE_ALL); });
    EXPECT_EQ(ret, -1);
    EXPECT_EQ(err, "oom_test: parse_plugin: unable to allocate memory\n");
    // What came before stays; nothing after the failure was read.
    EXPECT_STREQ(vesk_conf_noexec_path(), "/before");
    EXPECT_EQ(vesk_conf_sesh_path(), nullptr);
    EXPECT_EQ(vesk_conf_plugins()->first, nullptr);
}

// A line longer than memory allows is not the end of the file: the reader
// warns and fails, keeping what came before, instead of dropping the rest
// unseen.  /dev/zero is one endless line.
TEST(oom, reader_fails_on_a_line_too_long_for_memory)
{
    VESK_UNDER_ALLOCATION_LIMIT();
    state_guard guard;
    scratch_dir dir;
    const std::string path = dir.path("vesk.conf");
    std::FILE *out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs("Path noexec /before\n", out);
    char block[4096];
    std::memset(block, 'x', sizeof block);
    for (size_t n = 0; n < ALLOCATION_LIMIT + sizeof block; n += sizeof block)
        std::fwrite(block, 1, sizeof block, out);
    std::fputs("\nPath sesh /after\n", out);
    ASSERT_EQ(std::fclose(out), 0);

    struct long_line_case {
        const char *file;
        const char *noexec; // afterwards: what came before the long line
    };
    const long_line_case cases[] = {
        {path.c_str(), "/before"},
        {"/dev/zero", vesk_conf_noexec_path()},
    };
    for (const long_line_case &c : cases) {
        SCOPED_TRACE(c.file);
        vesk::conf::vesk_conf_init(CONF_TYPE_ALL);
        int ret = 99;
        const std::string err =
            messages_of([&] { ret = vesk_conf_read_v1(c.file, CONF_TYPE_ALL); });
        EXPECT_EQ(ret, -1);
        EXPECT_EQ(err, "oom_test: vesk_conf_read_v1: unable to allocate memory\n");
        EXPECT_STREQ(vesk_conf_noexec_path(), c.noexec);
        EXPECT_EQ(vesk_conf_sesh_path(), nullptr);
    }
}

TEST(oom, key_val_gives_null_silently)
{
    VESK_UNDER_ALLOCATION_LIMIT();
    const big_text key("", ALLOCATION_LIMIT, 'k');
    char *kv = reinterpret_cast<char *>(1);
    const std::string err = messages_of([&] { kv = vesk_new_key_val_v1(key.get(), "v"); });
    EXPECT_EQ(kv, nullptr);
    EXPECT_EQ(err, "");
}

} // namespace
