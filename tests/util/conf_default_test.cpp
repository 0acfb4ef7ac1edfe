// SPDX-License-Identifier: MIT
// The reader's default file, which must be a regular file owned by root and
// writable by nobody else.  This test's reader is built with its default
// file in the build tree (VESK_TEST_DEFAULT_CONF).
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <vesk/conf.h>

#include "test_support.hpp"
#include "util/compat.hpp"
#include "util/conf.hpp"

namespace {

using vesk::test::capture_stderr;
namespace fs = std::filesystem;

// The package's folder under the configured install prefix.
constexpr const char *BUILTIN_NOEXEC = VESK_TEST_PKG_LIBEXEC_DIR "/vesk_noexec.so";
const std::string default_file = VESK_TEST_DEFAULT_CONF;
const std::string etc_dir = fs::path(default_file).parent_path().string();

class conf_default : public testing::Test {
  protected:
    void SetUp() override
    {
        saved_name_ = vesk::compat::getprogname();
        vesk::compat::setprogname("conf_test");
        std::error_code ec;
        fs::remove_all(etc_dir, ec);
        fs::create_directories(etc_dir);
        vesk::conf::vesk_conf_init(CONF_TYPE_ALL);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(etc_dir, ec);
        vesk::conf::vesk_conf_init(CONF_TYPE_ALL);
        vesk::compat::setprogname(saved_name_);
    }

    static void write_default(const std::string &text, mode_t mode)
    {
        std::FILE *fp = std::fopen(default_file.c_str(), "w");
        ASSERT_NE(fp, nullptr);
        std::fputs(text.c_str(), fp);
        std::fclose(fp);
        ASSERT_EQ(chmod(default_file.c_str(), mode), 0);
    }

    // Reads the default file; returns the result and what went to stderr.
    static std::pair<int, std::string> read_default()
    {
        int ret = -99;
        std::string err = capture_stderr([&] { ret = vesk_conf_read_v1(nullptr, CONF_TYPE_ALL); });
        return {ret, err};
    }

  private:
    const char *saved_name_ = nullptr;
};

TEST_F(conf_default, missing_file_is_silent)
{
    EXPECT_EQ(read_default(), std::make_pair(0, std::string()));
    fs::remove_all(etc_dir);
    EXPECT_EQ(read_default(), std::make_pair(0, std::string()));
    EXPECT_STREQ(vesk_conf_noexec_path(), BUILTIN_NOEXEC);
}

TEST_F(conf_default, not_a_regular_file)
{
    fs::create_directory(default_file);
    EXPECT_EQ(read_default(),
              std::make_pair(0, "conf_test: " + default_file + " is not a regular file\n"));
    fs::remove(default_file);
    ASSERT_EQ(mkfifo(default_file.c_str(), 0600), 0);
    EXPECT_EQ(read_default(),
              std::make_pair(0, "conf_test: " + default_file + " is not a regular file\n"));
}

TEST_F(conf_default, status_failure_other_than_missing)
{
    // The directory that should hold the file is a file.
    fs::remove_all(etc_dir);
    std::FILE *fp = std::fopen(etc_dir.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    std::fclose(fp);
    // Only root, who would read the file, is told.
    const std::string want = geteuid() == 0 ? "conf_test: unable to stat " + default_file + ": " +
                                                  std::strerror(ENOTDIR) + "\n"
                                            : "";
    EXPECT_EQ(read_default(), std::make_pair(0, want));
}

TEST_F(conf_default, foreign_owner_is_refused_and_nothing_parsed)
{
    write_default("Path noexec /x\nSet max_groups 4\n", 0644);
    unsigned int owner = geteuid();
    if (owner == 0) {
        owner = 1234;
        ASSERT_EQ(chown(default_file.c_str(), owner, 0), 0);
    }
    EXPECT_EQ(read_default(), std::make_pair(0, "conf_test: " + default_file + " is owned by uid " +
                                                    std::to_string(owner) + ", should be 0\n"));
    EXPECT_STREQ(vesk_conf_noexec_path(), BUILTIN_NOEXEC);
    EXPECT_EQ(vesk_conf_max_groups(), -1);
}

TEST_F(conf_default, root_owned_file_modes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the default file must be owned by uid 0";
    struct mode_case {
        mode_t mode;
        gid_t group;
        int want;
        const char *warning;
    };
    constexpr mode_case cases[] = {
        {0644, 0, 1, nullptr},
        {0600, 1234, 1, nullptr},
        {0400, 0, 1, nullptr},
        {0666, 0, 0, " is world writable\n"},
        {0646, 0, 0, " is world writable\n"},
        {0664, 0, 0, " is group writable\n"},
        {0664, 1234, 0, " is group writable\n"},
    };
    for (const auto &c : cases) {
        // The mode is formatted apart: UBSan in gcc takes a manipulator such
        // as std::oct handed to testing::Message for a misaligned reference
        // on 32-bit Arm, whose Thumb code addresses are odd.
        char mode[8];
        std::snprintf(mode, sizeof mode, "%o", unsigned(c.mode));
        SCOPED_TRACE(testing::Message() << mode << " group " << c.group);
        vesk::conf::vesk_conf_init(CONF_TYPE_ALL);
        write_default("Path noexec /from/default\n", c.mode);
        ASSERT_EQ(chown(default_file.c_str(), 0, c.group), 0);
        const auto [ret, err] = read_default();
        EXPECT_EQ(ret, c.want);
        EXPECT_EQ(err, c.warning != nullptr ? "conf_test: " + default_file + c.warning : "");
        EXPECT_STREQ(vesk_conf_noexec_path(), c.want == 1 ? "/from/default" : BUILTIN_NOEXEC);
    }
}

TEST_F(conf_default, object_swapped_after_the_check_is_not_read)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the default file must be owned by uid 0";
    // The default path is a symbolic link that another thread keeps pointing
    // at a good file, a world-writable one, a directory and a FIFO.  Whatever
    // the reader checked by name, it must read only what it opened and
    // checked again, and must never block on the FIFO.
    const fs::path stash = fs::path(etc_dir) / "stash";
    fs::create_directory(stash);
    const std::string good = (stash / "good").string();
    const std::string evil = (stash / "evil").string();
    {
        std::FILE *fp = std::fopen(good.c_str(), "w");
        std::fputs("Path noexec /good\n", fp);
        std::fclose(fp);
        fp = std::fopen(evil.c_str(), "w");
        std::fputs("Path noexec /evil\n", fp);
        std::fclose(fp);
    }
    ASSERT_EQ(chmod(good.c_str(), 0644), 0);
    ASSERT_EQ(chmod(evil.c_str(), 0666), 0);
    fs::create_directory(stash / "dir");
    ASSERT_EQ(mkfifo((stash / "fifo").c_str(), 0600), 0);
    const std::string targets[] = {good, evil, (stash / "dir").string(), (stash / "fifo").string()};
    ASSERT_EQ(symlink(good.c_str(), default_file.c_str()), 0);

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const std::string tmp = default_file + ".new";
        for (unsigned i = 0; !stop.load(); i++) {
            unlink(tmp.c_str());
            if (symlink(targets[i % 4].c_str(), tmp.c_str()) == 0)
                rename(tmp.c_str(), default_file.c_str());
        }
    });

    const std::set<std::string> allowed = {
        "",
        "conf_test: " + default_file + " is world writable\n",
        "conf_test: " + default_file + " is not a regular file\n",
    };
    int read_ok = 0;
    int refused = 0;
    std::string unexpected;
    for (int i = 0; i < 3000; i++) {
        const auto [ret, err] = read_default();
        const std::string noexec = vesk_conf_noexec_path();
        if (noexec == "/evil" || (ret != 0 && ret != 1) || allowed.count(err) == 0) {
            unexpected = "result " + std::to_string(ret) + ", noexec " + noexec + ", " + err;
            break;
        }
        (ret == 1 ? read_ok : refused)++;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(unexpected, "");
    RecordProperty("read", read_ok);
    RecordProperty("refused", refused);
}

} // namespace
