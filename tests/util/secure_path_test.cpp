// SPDX-License-Identifier: MIT
// Path security check over real files with real modes and owners.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <vesk/util.h>

#include "test_support.hpp"

namespace {

using vesk::test::scratch_dir;

// Owner and group arguments relative to the object's own.
enum class who { any, own, other };

// who::any gives -1, which the cases show turns the owner check off. who::other adds 1 to the
// object's id to get one that differs from it.
uid_t uid_arg(who w, const struct stat &st)
{
    return w == who::any ? uid_t(-1) : w == who::own ? st.st_uid : st.st_uid + 1;
}
// Same mapping for the group: -1 allows no writing group, and the own group allows group write.
gid_t gid_arg(who w, const struct stat &st)
{
    return w == who::any ? gid_t(-1) : w == who::own ? st.st_gid : st.st_gid + 1;
}

TEST(secure_path, modes_owners_and_types)
{
    struct mode_case {
        const char *desc;
        bool directory;
        mode_t mode;
        unsigned int type;
        who uid, gid;
        int want;
    };
    // The checks come in this order: type, then owner, then world write, then group write. Group
    // write passes only when the group argument equals the object's group. The sticky bit does not
    // excuse a world-writable directory. A mode-0 file passes because only its status is checked.
    constexpr mode_case cases[] = {
        {"plain file", false, 0644, S_IFREG, who::own, who::any, SECURE_PATH_OK},
        {"owner not checked with -1", false, 0644, S_IFREG, who::any, who::any, SECURE_PATH_OK},
        {"other owner", false, 0644, S_IFREG, who::other, who::any, SECURE_PATH_WRONG_OWNER},
        {"world writable", false, 0666, S_IFREG, who::own, who::own, SECURE_PATH_WORLD_WRITABLE},
        {"world writable only", false, 0602, S_IFREG, who::any, who::any,
         SECURE_PATH_WORLD_WRITABLE},
        {"group writable, no group allowed", false, 0664, S_IFREG, who::any, who::any,
         SECURE_PATH_GROUP_WRITABLE},
        {"group writable by the allowed group", false, 0664, S_IFREG, who::any, who::own,
         SECURE_PATH_OK},
        {"group writable by another group", false, 0664, S_IFREG, who::any, who::other,
         SECURE_PATH_GROUP_WRITABLE},
        {"type decides before owner", false, 0666, S_IFDIR, who::other, who::any,
         SECURE_PATH_BAD_TYPE},
        {"owner decides before modes", false, 0666, S_IFREG, who::other, who::any,
         SECURE_PATH_WRONG_OWNER},
        {"directory as a file", true, 0755, S_IFREG, who::own, who::any, SECURE_PATH_BAD_TYPE},
        {"directory", true, 0755, S_IFDIR, who::own, who::any, SECURE_PATH_OK},
        {"sticky world-writable directory", true, 01777, S_IFDIR, who::any, who::any,
         SECURE_PATH_WORLD_WRITABLE},
        {"unreadable file is still checked", false, 0, S_IFREG, who::own, who::any, SECURE_PATH_OK},
    };
    scratch_dir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        // A fresh object for each case, removed at the end of the iteration, so no mode carries
        // over. mkdir's mode is then replaced by chmod.
        std::string path = c.directory ? dir.path("d") : dir.write("f", "x");
        if (c.directory) {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        }
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        struct stat real {};
        ASSERT_EQ(stat(path.c_str(), &real), 0);

        struct stat got;
        // A fill pattern, so a field left unwritten would not match the real status.
        std::memset(&got, 0xa5, sizeof(got));
        EXPECT_EQ(vesk_secure_path(path.c_str(), c.type, uid_arg(c.uid, real), gid_arg(c.gid, real),
                                   &got),
                  c.want);
        // The record is filled whenever the status could be had.
        EXPECT_EQ(got.st_ino, real.st_ino);
        EXPECT_EQ(got.st_mode, real.st_mode);
        // The thin forms pick the type.
        const int want_file = c.directory ? SECURE_PATH_BAD_TYPE : c.type == S_IFREG ? c.want : -99;
        if (want_file != -99) {
            EXPECT_EQ(
                vesk_secure_file(path.c_str(), uid_arg(c.uid, real), gid_arg(c.gid, real), nullptr),
                want_file);
        }
        // The directory form is tried only on directories checked as S_IFDIR, where it must agree
        // with the full form.
        if (c.directory && c.type == S_IFDIR) {
            EXPECT_EQ(
                vesk_secure_dir(path.c_str(), uid_arg(c.uid, real), gid_arg(c.gid, real), nullptr),
                c.want);
        }
        if (c.directory)
            rmdir(path.c_str());
        else
            unlink(path.c_str());
    }
}

TEST(secure_path, missing_leaves_errno_and_record)
{
    scratch_dir dir;
    const std::string file = dir.write("f", "x");
    struct missing_case {
        const char *desc;
        const char *path;
        int eno;
    };
    const std::string nodir = file + "/below";
    const std::string none = dir.path("none");
    // A null path gives MISSING and leaves errno at the 1234 set below. The other paths leave the
    // errno of the failed status lookup.
    const missing_case cases[] = {
        {"null path", nullptr, 1234},
        {"no such file", none.c_str(), ENOENT},
        {"parent is a file", nodir.c_str(), ENOTDIR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        struct stat got;
        std::memset(&got, 0xa5, sizeof(got));
        // Copy of the filled record to compare against after the call.
        struct stat poison = got;
        errno = 1234;
        EXPECT_EQ(vesk_secure_file(c.path, uid_t(-1), gid_t(-1), &got), SECURE_PATH_MISSING);
        EXPECT_EQ(errno, c.eno);
        EXPECT_EQ(std::memcmp(&got, &poison, sizeof(got)), 0) << "record must stay untouched";
    }
}

// The target's status is checked, not the link's, so a 0666 target makes the link world writable.
// A link to nothing counts as missing.
TEST(secure_path, symbolic_links_are_followed)
{
    scratch_dir dir;
    const std::string target = dir.write("target", "x");
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    const std::string link = dir.path("link");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(vesk_secure_file(link.c_str(), uid_t(-1), gid_t(-1), nullptr),
              SECURE_PATH_WORLD_WRITABLE);
    const std::string dangling = dir.path("dangling");
    ASSERT_EQ(symlink(dir.path("nowhere").c_str(), dangling.c_str()), 0);
    EXPECT_EQ(vesk_secure_file(dangling.c_str(), uid_t(-1), gid_t(-1), nullptr),
              SECURE_PATH_MISSING);
}

// Files whose status does not fit the 32-bit fields of a 32-bit system's
// default struct stat: there stat() fails with EOVERFLOW, and a
// configuration file dated after 2038 (a clock set wrong, a copied tree)
// would count as missing.  They are checked like any other file, and the
// record holds the whole values.  A C library whose time_t stays 32 bits
// whatever is asked for (32-bit Android ignores _TIME_BITS=64) cannot hold
// a date past 2038 at all: there the size cases run and the dated ones are
// skipped, with the reason.
TEST(secure_path, sizes_and_times_past_32_bits)
{
    // On a 32-bit time_t no date past 2038 can be set, so the dated cases are skipped.
    constexpr bool wide_time = sizeof(time_t) >= 8;
    struct big_case {
        const char *desc;
        off_t size;
        time_t mtime;
    };
    constexpr off_t GIB = off_t(1) << 30;
    constexpr time_t YEAR_2040 = time_t(2208988800LL);
    const big_case cases[] = {
        {"3 GiB", 3 * GIB, 0},
        {"5 GiB", 5 * GIB, 0},
        {"modified in 2040", 0, YEAR_2040},
        {"both", 5 * GIB, YEAR_2040},
    };
    scratch_dir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        if (c.mtime != 0 && !wide_time)
            continue;
        // Created empty each case and later extended or redated as the case asks.
        const std::string path = dir.write("f", "");
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        if (c.size != 0) {
            // Sparse: no disk space is taken.
            ASSERT_EQ(truncate(path.c_str(), c.size), 0) << std::strerror(errno);
        }
        if (c.mtime != 0) {
            // Sets both access and modification time, following a symbolic link since the flags
            // are 0.
            const timespec times[2] = {{c.mtime, 0}, {c.mtime, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << std::strerror(errno);
        }
        struct stat got {};
        // errno is appended only to explain a failure.
        EXPECT_EQ(vesk_secure_file(path.c_str(), uid_t(-1), gid_t(-1), &got), SECURE_PATH_OK)
            << std::strerror(errno);
        EXPECT_EQ(got.st_size, c.size);
        if (c.mtime != 0) {
            EXPECT_EQ(got.st_mtime, c.mtime);
        }
        unlink(path.c_str());
    }
    // Skipping at the end keeps the size cases' results, which already ran, before the test is
    // marked skipped.
    if (!wide_time)
        GTEST_SKIP() << "time_t is " << sizeof(time_t) * 8
                     << " bits in this C library: the size cases ran, the dates past 2038 "
                        "cannot be tried";
}

TEST(secure_path, root_owned_with_root_group)
{
    // chown to owner 0, group 0 and an owner of 1234 requires root.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file owner 0 / group 0 and a foreign owner";
    scratch_dir dir;
    const std::string path = dir.write("f", "x");
    struct owner_case {
        const char *desc;
        uid_t owner;
        gid_t group;
        mode_t mode;
        uid_t uid;
        gid_t gid;
        int want;
    };
    // Mode and owner both vary here. With root required, the file owned by 1234 fails on its
    // owner. With group 0 allowed, the file in group 1234 still fails as group writable because
    // the groups differ.
    constexpr owner_case cases[] = {
        {"0664 group 0, no group allowed", 0, 0, 0664, 0, gid_t(-1), SECURE_PATH_GROUP_WRITABLE},
        {"0664 group 0, group 0 allowed", 0, 0, 0664, 0, 0, SECURE_PATH_OK},
        {"0666 group 0, group 0 allowed", 0, 0, 0666, 0, 0, SECURE_PATH_WORLD_WRITABLE},
        {"owned by 1234, root required", 1234, 0, 0644, 0, gid_t(-1), SECURE_PATH_WRONG_OWNER},
        {"owned by 1234, any owner", 1234, 0, 0644, uid_t(-1), gid_t(-1), SECURE_PATH_OK},
        {"group 1234 writable, group 0 allowed", 0, 1234, 0664, 0, 0, SECURE_PATH_GROUP_WRITABLE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        struct stat got {};
        EXPECT_EQ(vesk_secure_file(path.c_str(), c.uid, c.gid, &got), c.want);
        // The record holds the owner just set, even when the check fails.
        EXPECT_EQ(got.st_uid, c.owner);
    }
}

} // namespace
