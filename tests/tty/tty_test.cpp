// SPDX-License-Identifier: MIT
// Controlling terminal lookup and verify_ttypath, on real pseudo-terminals.
// Whatever needs a controlling terminal or a configuration of its own runs
// in a forked child, which gives its answer on its standard output.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vesk/conf.h>
#include <vesk/debug.h>
#include <vesk/tty.h>

#include "debug_capture.hpp"
#include "test_support.hpp"
#include "tty/status.hpp"

namespace {

using vesk::test::write_file;

// A temporary directory, removed with everything in it.
using temp_dir = vesk::test::scratch_dir;

// One pseudo-terminal pair; the slave is opened without becoming anyone's
// controlling terminal.
class pty_pair {
public:
    // False (errno set) when the machine has no pseudo-terminals to give.
    bool open()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ == -1 || grantpt(master_) == -1 || unlockpt(master_) == -1)
            return false;
        char name[128];
        if (ptsname_r(master_, name, sizeof name) != 0)
            return false;
        slave_path_ = name;
        slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        struct stat sb;
        if (slave_ == -1 || fstat(slave_, &sb) == -1)
            return false;
        rdev_ = sb.st_rdev;
        return true;
    }
    ~pty_pair()
    {
        if (slave_ != -1)
            close(slave_);
        if (master_ != -1)
            close(master_);
    }
    const std::string &slave_path() const { return slave_path_; }
    int slave_fd() const { return slave_; }
    dev_t rdev() const { return rdev_; }
    std::string rdev_text() const { return std::to_string(static_cast<unsigned>(rdev_)); }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_path_;
    dev_t rdev_ = 0;
};

#define OPEN_PTY(p)                                                                    \
    do {                                                                               \
        if (!(p).open())                                                               \
            GTEST_SKIP() << "no pseudo-terminal available: " << std::strerror(errno); \
    } while (0)

// What the tests that read the real status file cannot have under
// user-mode emulation.
constexpr const char *no_tty_nr = "the emulator's /proc/self/stat has no terminal field";

// Makes path the controlling terminal of the calling process, which first
// becomes the leader of a new session.
bool take_controlling_tty(const std::string &path)
{
    if (setsid() == -1)
        return false;
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    return fd != -1 && ioctl(fd, TIOCSCTTY, 0) == 0;
}

// The number of read calls the kernel has counted for process pid, or -1
// when it keeps no such count.
long long reads_of(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long n = 0;
    while (in >> key >> n) {
        if (key == "syscr:")
            return n;
    }
    return -1;
}

// Runs body in a child process and returns what it gave as its answer;
// "child died" and how, with what it wrote on standard error, when it did
// not exit normally.  With max_reads, a child that makes more read calls
// than that is killed, and the answer is "kept reading": a read retried
// without end shows up here instead of hanging the test.
std::string in_child(const std::function<std::string()> &body, long long max_reads = 0)
{
    vesk::test::run_options opts;
    if (max_reads > 0)
        opts.watch = [max_reads](pid_t pid) { return reads_of(pid) <= max_reads; };
    const vesk::test::program_result r = vesk::test::run_in_child(
        [&] {
            // The body may make a terminal its standard streams; the answer
            // goes where standard output was.
            const int answer_fd = dup(STDOUT_FILENO);
            const std::string answer = body();
            const ssize_t written = write(answer_fd, answer.data(), answer.size());
            _exit(written == ssize_t(answer.size()) ? 0 : 1);
        },
        opts);
    if (r.stopped)
        return "kept reading";
    if (r.status != 0)
        return "child died (" + r.describe() + "): " + r.err;
    return r.out;
}

// A lookup result as one comparable text: the path, or "null: " and the
// name of errno ("0" when it is not set).
std::string outcome(const char *ret, int err)
{
    if (ret != nullptr)
        return ret;
    const char *name = err != 0 ? strerrorname_np(err) : nullptr;
    return "null: " + (name != nullptr ? std::string(name) : std::to_string(err));
}

// outcome() of a call, with errno read after it.
template <typename Call>
std::string outcome_of(Call call)
{
    const char *ret = call();
    return outcome(ret, errno);
}

using vesk::test::read_file;

// A debug instance that writes everything of the util subsystem to a file;
// take() hands back what was written since the last call.
class debug_log {
public:
    explicit debug_log(const std::string &path)
        : files_("tty_test", {{path, "util@debug"}}, false)
    {
    }
    bool active() const { return files_.registered(); }
    std::string take()
    {
        const std::string all = files_.read(0);
        std::string fresh = all.substr(std::min(seen_, all.size()));
        seen_ = all.size();
        return fresh;
    }

private:
    vesk::test::debug_files files_;
    size_t seen_ = 0;
};

#define ASSERT_DEBUG_ACTIVE(log) \
    ASSERT_TRUE((log).active()) << "cannot register a debug instance"

// Lines of log (a whole debug file) that hold text.
std::vector<std::string> lines_with(const std::string &log, const std::string &text)
{
    std::vector<std::string> found;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

bool has_line(const std::string &log, const std::string &text)
{
    return !lines_with(log, text).empty();
}

// Points the devsearch path at devsearch through a configuration file; only
// for use in a child, since the configuration is process-wide.
bool set_devsearch(const temp_dir &dir, const std::string &devsearch)
{
    const std::string conf = dir / "vesk.conf";
    write_file(conf, "Path devsearch " + devsearch + "\n");
    return vesk_conf_read_v1(conf.c_str(), CONF_TYPE_PATH) == 1 &&
           vesk_conf_devsearch_path() != nullptr && devsearch == vesk_conf_devsearch_path();
}

//
// get_process_ttyname on the process's own controlling terminal.
//

TEST(get_process_ttyname, without_controlling_terminal_gives_enoent_and_no_search)
{
    VESK_SKIP_UNDER_EMULATION(no_tty_nr);
    temp_dir tmp;
    const std::string log_path = tmp / "debug.log";
    const std::string answer = in_child([&] {
        if (setsid() == -1)
            return std::string("setsid failed");
        debug_log log(log_path);
        if (!log.active())
            return std::string("no debug instance");
        char buf[4096];
        errno = 0;
        const char *ret = get_process_ttyname(buf, sizeof buf);
        return outcome(ret, errno);
    });
    EXPECT_EQ(answer, "null: ENOENT");

    const std::string log = read_file(log_path);
    EXPECT_TRUE(has_line(log, "unable to resolve tty via /proc/self/stat: " +
                                  std::string(std::strerror(ENOENT)) +
                                  " @ get_process_ttyname() :"))
        << log;
    EXPECT_TRUE(has_line(log, "<- get_process_ttyname @ :")) << log;
    EXPECT_FALSE(has_line(log, "comparing dev")) << "the device search ran:\n" << log;
}

TEST(get_process_ttyname, finds_pts_by_direct_guess)
{
    VESK_SKIP_UNDER_EMULATION(no_tty_nr);
    pty_pair p;
    OPEN_PTY(p);
    temp_dir tmp;
    const std::string log_path = tmp / "debug.log";
    const std::string answer = in_child([&] {
        if (!take_controlling_tty(p.slave_path()))
            return std::string("no controlling tty");
        debug_log log(log_path);
        if (!log.active())
            return std::string("no debug instance");
        char buf[4096];
        errno = EILSEQ;
        const char *ret = get_process_ttyname(buf, sizeof buf);
        const int err = errno;
        if (ret != nullptr && ret != buf)
            return std::string("not the caller's buffer");
        return outcome(ret, err) + (err == EILSEQ ? "" : " errno changed");
    });
    EXPECT_EQ(answer, p.slave_path());

    const std::string log = read_file(log_path);
    const std::string dev = p.rdev_text();
    EXPECT_TRUE(has_line(log, "comparing dev " + dev + " to /dev/console: no @ vesk_dev_check() :"))
        << log;
    EXPECT_TRUE(has_line(log, "comparing dev " + dev + " to " + p.slave_path() +
                                  ": match! @ vesk_dev_check() :"))
        << log;
    EXPECT_TRUE(has_line(log, "-> get_process_ttyname @ :")) << log;
    EXPECT_TRUE(has_line(log, "<- get_process_ttyname @ :")) << log;
    EXPECT_TRUE(has_line(log, ":= " + p.slave_path())) << log;
    EXPECT_FALSE(has_line(log, "scanning for dev")) << "/dev/pts was scanned:\n" << log;
}

TEST(get_process_ttyname, counts_fields_from_the_last_parenthesis)
{
    VESK_SKIP_UNDER_EMULATION(no_tty_nr);
    pty_pair p;
    OPEN_PTY(p);
    // Counted from the first ")", field 7 of this name would be its "0".
    static constexpr const char *tricky = ") R 1 1 1 0 0";
    const std::string answer = in_child([&] {
        if (!take_controlling_tty(p.slave_path()))
            return std::string("no controlling tty");
        if (prctl(PR_SET_NAME, tricky) == -1)
            return std::string("prctl failed");
        std::ifstream stat_file("/proc/self/stat");
        std::string line;
        std::getline(stat_file, line);
        if (line.find(std::string("(") + tricky + ")") == std::string::npos)
            return "name not in status: " + line;
        char buf[4096];
        const char *ret = get_process_ttyname(buf, sizeof buf);
        return outcome(ret, errno);
    });
    EXPECT_EQ(answer, p.slave_path());
}

// Directories to point devsearch at: a world-writable one and a directory
// of decoys (which never match), each holding a link to the terminal that
// must not be reported, and a directory with one good link.
class devsearch_dirs : public testing::Test {
protected:
    void SetUp() override
    {
        VESK_SKIP_UNDER_EMULATION(no_tty_nr);
        OPEN_PTY(pty_);
        ASSERT_FALSE(tmp_.path().empty());
        ww_ = tmp_ / "ww";
        decoys_ = tmp_ / "decoys";
        good_ = tmp_ / "good";
        empty_ = tmp_ / "empty";
        for (const auto &d : {ww_, decoys_, good_, empty_, decoys_ + "/sub"})
            ASSERT_EQ(mkdir(d.c_str(), 0755), 0) << d;
        ASSERT_EQ(chmod(ww_.c_str(), 0777), 0);
        const std::string &slave = pty_.slave_path();
        ASSERT_EQ(symlink(slave.c_str(), (ww_ + "/tty").c_str()), 0);
        ASSERT_EQ(symlink(slave.c_str(), (decoys_ + "/.hidden").c_str()), 0);
        ASSERT_EQ(symlink(slave.c_str(), (decoys_ + "/sub/tty").c_str()), 0);
        ASSERT_EQ(symlink((tmp_ / "nowhere").c_str(), (decoys_ + "/dangling").c_str()), 0);
        write_file(decoys_ + "/plain", "not a device\n");
        ASSERT_EQ(symlink(slave.c_str(), (good_ + "/term").c_str()), 0);
    }

    // Runs get_process_ttyname with the terminal as controlling terminal,
    // devsearch as given, a buffer of namelen bytes and errno set to
    // caller_errno before the call; the debug log of the call lands in log.
    std::string lookup(const std::string &devsearch, size_t namelen, std::string &log,
                       int caller_errno = 0)
    {
        const std::string log_path = tmp_ / "debug.log";
        std::remove(log_path.c_str());
        const std::string answer = in_child([&] {
            if (!take_controlling_tty(pty_.slave_path()))
                return std::string("no controlling tty");
            if (!set_devsearch(tmp_, devsearch))
                return std::string("devsearch not set from the configuration file");
            debug_log dlog(log_path);
            if (!dlog.active())
                return std::string("no debug instance");
            std::vector<char> buf(namelen + 1, 'x');
            errno = caller_errno;
            const char *ret = get_process_ttyname(buf.data(), namelen);
            const int err = errno;
            if (buf[namelen] != 'x')
                return std::string("wrote past the buffer");
            return outcome(ret, err);
        });
        log = read_file(log_path);
        return answer;
    }

    pty_pair pty_;
    temp_dir tmp_;
    std::string ww_, decoys_, good_, empty_;
};

TEST_F(devsearch_dirs, passes_over_unsafe_and_hidden_entries_and_reports_links_by_their_path)
{
    std::string log;
    const std::string answer = lookup(ww_ + ":" + decoys_ + ":" + good_, 4096, log);
    EXPECT_EQ(answer, good_ + "/term");

    const std::string dev = pty_.rdev_text();
    EXPECT_TRUE(has_line(log, "ignoring world-writable directory " + ww_ +
                                  " @ vesk_ttyname_scan() :"))
        << log;
    EXPECT_FALSE(has_line(log, "scanning for dev " + dev + " in " + ww_)) << log;
    EXPECT_TRUE(has_line(log, "scanning for dev " + dev + " in " + decoys_)) << log;
    EXPECT_TRUE(has_line(log, "skipping non-device " + decoys_ + "/sub @")) << log;
    EXPECT_TRUE(has_line(log, "skipping non-device " + decoys_ + "/plain @")) << log;
    EXPECT_TRUE(has_line(log, "unable to stat " + decoys_ + "/dangling: " +
                                  std::strerror(ENOENT) + " @ vesk_ttyname_scan() :"))
        << log;
    EXPECT_FALSE(has_line(log, ".hidden")) << log;
    EXPECT_TRUE(has_line(log, "resolved dev " + dev + " as " + good_ + "/term @")) << log;
}

TEST_F(devsearch_dirs, result_buffer_bounds)
{
    const std::string found = good_ + "/term";
    const std::string missing = tmp_ / "missing";
    struct buffer_case {
        const char *desc;
        std::string devsearch;
        size_t namelen;
        std::string want;
    };
    const buffer_case cases[] = {
        {"exactly big enough", good_, found.size() + 1, found},
        {"one byte too small", good_, found.size(), "null: ERANGE"},
        {"empty", good_, 0, "null: ERANGE"},
        // A later directory that cannot be opened must not hide why the
        // lookup failed.
        {"too small, then a missing directory", good_ + ":" + missing, found.size(),
         "null: ERANGE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        std::string log;
        EXPECT_EQ(lookup(c.devsearch, c.namelen, log), c.want);
        if (c.want != found) {
            EXPECT_TRUE(has_line(log, "unable to store " + found + ", have " +
                                          std::to_string(c.namelen) + ", need " +
                                          std::to_string(found.size() + 1) + " @"))
                << log;
            EXPECT_TRUE(has_line(log, "unable to resolve tty via /proc/self/stat: " +
                                          std::string(std::strerror(ERANGE))))
                << log;
        }
    }
}

TEST_F(devsearch_dirs, pts_with_a_trailing_slash_is_scanned)
{
    std::string log;
    EXPECT_EQ(lookup("/dev/pts/", 4096, log), pty_.slave_path());
    EXPECT_TRUE(has_line(log, "scanning for dev " + pty_.rdev_text() + " in /dev/pts/ @")) << log;
}

TEST_F(devsearch_dirs, no_match_anywhere)
{
    // The empty directory leaves errno as the caller had it; the lookup
    // must still say why it failed.  What the caller left there is no
    // step's report: an ERANGE taken for a match too long to store, or an
    // ENOMEM that ends the search, would change the answer.  (The console
    // is tried first; a console that cannot be had sets errno of its own.)
    struct no_match_case {
        std::string devsearch;
        int caller_errno;
    };
    const no_match_case cases[] = {
        {ww_ + ":" + decoys_, 0},
        {empty_, 0},
        {":", 0},
        {empty_, ERANGE},
        {empty_, ENOMEM},
    };
    for (const auto &[devsearch, caller_errno] : cases) {
        SCOPED_TRACE(devsearch + ", errno " + std::to_string(caller_errno) + " before");
        std::string log;
        EXPECT_EQ(lookup(devsearch, 4096, log, caller_errno), "null: ENOENT");
        EXPECT_TRUE(has_line(log, "unable to resolve tty via /proc/self/stat: " +
                                      std::string(std::strerror(ENOENT))))
            << log;
    }
}

TEST(vesk_ttyname_dev_v1, console_comes_before_the_devsearch_path)
{
    struct stat sb;
    if (stat("/dev/console", &sb) == -1 || !S_ISCHR(sb.st_mode))
        GTEST_SKIP() << "/dev/console is no character device here";
    temp_dir tmp;
    ASSERT_EQ(symlink("/dev/console", (tmp / "console-link").c_str()), 0);
    const std::string answer = in_child([&] {
        if (!set_devsearch(tmp, tmp.path()))
            return std::string("devsearch not set from the configuration file");
        char buf[4096];
        return outcome_of([&] { return vesk_ttyname_dev_v1(sb.st_rdev, buf, sizeof buf); });
    });
    EXPECT_EQ(answer, "/dev/console");
}

//
// The status parser, fed through the seam with texts /proc cannot produce.
//

class status_text : public testing::Test {
protected:
    void SetUp() override
    {
        OPEN_PTY(pty_);
        ASSERT_FALSE(tmp_.path().empty());
    }

    // A status line with tty as field 7, padded with trailing fields to
    // size bytes (when size is not 0).
    std::string line(const std::string &comm, const std::string &tty, size_t size = 0) const
    {
        std::string text = "4242 (" + comm + ") S 1 4242 4242 " + tty + " 4242 4194560 0";
        while (size != 0 && text.size() < size - 1)
            text += " 0";
        if (size != 0)
            text.resize(size - 1, '0');
        return text + "\n";
    }

    pty_pair pty_;
    temp_dir tmp_;
};

TEST_F(status_text, table)
{
    debug_log log(tmp_ / "debug.log");
    ASSERT_DEBUG_ACTIVE(log);
    const std::string tty = pty_.rdev_text();
    const std::string slave = pty_.slave_path();
    const std::string tty_err = ": tty device ";
    struct status_case {
        const char *desc;
        std::string text;
        std::string want;
        std::string message; // a debug line that must appear, or empty
    };
    const status_case cases[] = {
        {"plain", line("sh", tty), slave, ""},
        {"1023 bytes", line("sh", tty, 1023), slave, ""},
        {"1024 bytes", line("sh", tty, 1024), "null: ENOENT", "unable to resolve tty via"},
        {"much longer", line("sh", tty, 5000), "null: ENOENT", ""},
        {"parentheses and blanks in the name", line("a) b (c) S 1 2 3 0", tty), slave, ""},
        {"no terminal", line("sh", "0"), "null: ENOENT", ""},
        {"no closing parenthesis", "4242 (sh S 1 4242 4242 " + tty + " 4242\n", "null: ENOENT",
         ""},
        {"field 7 not ended", "4242 (sh) S 1 4242 4242 " + tty, "null: ENOENT", ""},
        {"too few fields", "4242 (sh) S 1 4242\n", "null: ENOENT", ""},
        {"empty", "", "null: ENOENT", ""},
        {"NUL byte", line("sh", tty).insert(3, 1, '\0'), "null: ENOENT", ""},
        {"not a number", line("sh", "tty1"), "null: ENOENT", tty_err + "tty1: invalid value"},
        {"above INT_MAX", line("sh", "2147483648"), "null: ENOENT",
         tty_err + "2147483648: value too large"},
        {"below INT_MIN", line("sh", "-2147483649"), "null: ENOENT",
         tty_err + "-2147483649: value too small"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        const std::string path = tmp_ / "stat";
        write_file(path, c.text);
        char buf[4096];
        errno = EILSEQ;
        const char *ret = vesk::tty::ttyname_from_status(path.c_str(), buf, sizeof buf);
        const int err = errno;
        EXPECT_EQ(outcome(ret, err), c.want);
        if (ret != nullptr) {
            EXPECT_EQ(err, EILSEQ) << "errno changed by a successful lookup";
        }
        const std::string text = log.take();
        if (!c.message.empty()) {
            EXPECT_TRUE(has_line(text, c.message)) << text;
        }
        if (c.message.find(tty_err) != std::string::npos) {
            EXPECT_TRUE(has_line(text, path + tty_err)) << text;
        }
    }
}

TEST_F(status_text, missing_or_linked_status_file)
{
    const std::string target = tmp_ / "real";
    write_file(target, line("sh", pty_.rdev_text()));
    const std::string link = tmp_ / "link";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    char buf[4096];
    EXPECT_EQ(outcome_of([&] { return vesk::tty::ttyname_from_status(target.c_str(), buf, sizeof buf); }),
              pty_.slave_path());
    EXPECT_EQ(outcome_of([&] { return vesk::tty::ttyname_from_status(link.c_str(), buf, sizeof buf); }),
              "null: ENOENT");
    const std::string missing = tmp_ / "missing";
    EXPECT_EQ(outcome_of([&] { return vesk::tty::ttyname_from_status(missing.c_str(), buf, sizeof buf); }),
              "null: ENOENT");
}

TEST_F(status_text, unreadable_status_file_is_not_read_again)
{
    if (reads_of(getpid()) < 0)
        GTEST_SKIP() << "the kernel keeps no count of a process's reads (/proc/PID/io)";
    // A directory opens, but every read of it fails (EISDIR): the lookup
    // gives up after the first, where a retry would never end.
    const std::string dir = tmp_ / "stat.d";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string answer = in_child(
        [&] {
            char buf[4096];
            return outcome_of(
                [&] { return vesk::tty::ttyname_from_status(dir.c_str(), buf, sizeof buf); });
        },
        1000);
    EXPECT_EQ(answer, "null: ENOENT");
}

//
// vesk_ttyname_scan and vesk_dev_check on their own.
//

TEST(vesk_ttyname_scan, bad_directories)
{
    temp_dir tmp;
    ASSERT_EQ(mkdir((tmp / "ww").c_str(), 0700), 0);
    ASSERT_EQ(chmod((tmp / "ww").c_str(), 0777), 0);
    struct dir_case {
        const char *desc;
        std::string dir;
        std::string want;
    };
    const dir_case cases[] = {
        {"empty name", "", "null: ENOENT"},
        {"missing", tmp / "missing", "null: ENOENT"},
        {"not a directory", "/dev/null", "null: ENOTDIR"},
        {"world-writable", tmp / "ww", "null: ENOENT"},
    };
    char buf[4096];
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        errno = 0;
        EXPECT_EQ(outcome_of([&] { return vesk_ttyname_scan(c.dir.c_str(), 0, buf, sizeof buf); }), c.want);
    }
}

TEST(vesk_ttyname_scan, std_stream_names_under_dev_are_never_reported)
{
    pty_pair p;
    OPEN_PTY(p);
    temp_dir tmp;
    const std::string log_path = tmp / "debug.log";
    const std::string answer = in_child([&] {
        for (int fd = 0; fd <= 2; fd++)
            dup2(p.slave_fd(), fd);
        debug_log log(log_path);
        if (!log.active())
            return std::string("no debug instance");
        char buf[4096];
        errno = 0;
        // Extra slashes collapse into the prefix "/dev/".
        return outcome_of([&] { return vesk_ttyname_scan("/dev//", p.rdev(), buf, sizeof buf); });
    });
    EXPECT_EQ(answer.substr(0, 4), "null") << answer;
    const std::string log = read_file(log_path);
    for (const char *name : {"/dev/stdin", "/dev/stdout", "/dev/stderr"})
        EXPECT_TRUE(has_line(log, std::string("ignoring ") + name + " @")) << log;
    EXPECT_TRUE(has_line(log, "skipping non-device /dev/pts @")) << log;
}

// A directory whose path, with its slash, is 3900 bytes: names of up to 195
// bytes fit the 4096-byte path buffer, longer ones do not.
TEST(vesk_ttyname_scan, entry_names_up_to_the_path_buffer)
{
    pty_pair p;
    OPEN_PTY(p);
    temp_dir tmp;
    ASSERT_FALSE(tmp.path().empty());
    constexpr size_t prefix_len = 3900;
    std::string dir = tmp.path();
    for (size_t room = prefix_len - 1 - dir.size(); room > 0; room = prefix_len - 1 - dir.size()) {
        size_t k = std::min<size_t>(room - 1, 200);
        if (room - 1 - k == 1)
            k--; // never leave room for a lone "/"
        dir += "/" + std::string(k, 'd');
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0) << dir.size();
    }
    ASSERT_EQ(dir.size() + 1, prefix_len);
    const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_NE(dfd, -1);
    const std::string fits(4095 - prefix_len, 'a');
    const std::string too_long(4096 - prefix_len, 'b');
    ASSERT_EQ(symlinkat(p.slave_path().c_str(), dfd, fits.c_str()), 0);
    ASSERT_EQ(symlinkat(p.slave_path().c_str(), dfd, too_long.c_str()), 0);

    debug_log log(tmp / "debug.log");
    ASSERT_DEBUG_ACTIVE(log);
    char buf[4096];
    EXPECT_EQ(outcome_of([&] { return vesk_ttyname_scan(dir.c_str(), p.rdev(), buf, sizeof buf); }),
              dir + "/" + fits);
    // Without the one that fits, the long one is passed over with a message.
    ASSERT_EQ(unlinkat(dfd, fits.c_str(), 0), 0);
    log.take();
    EXPECT_EQ(outcome_of([&] { return vesk_ttyname_scan(dir.c_str(), p.rdev(), buf, sizeof buf); }).substr(0, 4),
              "null");
    const std::string text = log.take();
    // Its full path is too long for unlink(), so the cleanup could not.
    EXPECT_EQ(unlinkat(dfd, too_long.c_str(), 0), 0);
    close(dfd);
    EXPECT_TRUE(has_line(text, dir + "/" + too_long + " is too big to fit in pathbuf @")) << text;
}

TEST(vesk_dev_check, matches_by_device_number)
{
    pty_pair p;
    OPEN_PTY(p);
    temp_dir tmp;
    const std::string link = tmp / "link";
    ASSERT_EQ(symlink(p.slave_path().c_str(), link.c_str()), 0);
    write_file(tmp / "plain", "x");
    const std::string &slave = p.slave_path();
    struct check_case {
        const char *desc;
        std::string devname;
        dev_t rdev;
        size_t buflen;
        std::string want;
    };
    const check_case cases[] = {
        {"the device", slave, p.rdev(), 4096, slave},
        {"a link keeps its own name", link, p.rdev(), 4096, link},
        {"exactly big enough", slave, p.rdev(), slave.size() + 1, slave},
        {"one byte too small", slave, p.rdev(), slave.size(), "null: ERANGE"},
        {"another device", "/dev/null", p.rdev(), 4096, "null: 0"},
        {"no device", tmp / "plain", p.rdev(), 4096, "null: 0"},
        {"missing", tmp / "missing", p.rdev(), 4096, "null: ENOENT"},
    };
    debug_log log(tmp / "debug.log");
    ASSERT_DEBUG_ACTIVE(log);
    const std::string dev = p.rdev_text();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        std::vector<char> buf(c.buflen + 1, 'x');
        errno = 0;
        EXPECT_EQ(outcome_of([&] { return vesk_dev_check(c.rdev, c.devname.c_str(), buf.data(), c.buflen); }),
                  c.want);
        EXPECT_EQ(buf[c.buflen], 'x') << "wrote past the buffer";
        const std::string text = log.take();
        const bool matched = c.want == c.devname || c.want == "null: ERANGE";
        EXPECT_EQ(has_line(text, "comparing dev " + dev + " to " + c.devname + ": match! @"),
                  matched)
            << text;
        EXPECT_EQ(has_line(text, "comparing dev " + dev + " to " + c.devname + ": no @"),
                  c.want != c.devname)
            << text;
    }
}

// Device numbers across the whole 32 bits the status file can carry, from
// the status text through to a real device node: majors and minors past 8
// bits, the largest of each, and minors whose number has bit 31 set, which
// the kernel prints as a negative field.  The pseudo-terminal guess comes
// first and sees the minor of each.
TEST(device_numbers, from_the_status_field_to_the_node)
{
    struct number_case {
        unsigned major, minor;
    };
    constexpr number_case cases[] = {
        {250, 3}, {250, 300}, {4095, 255}, {7, 0x7ffff}, {7, 0x80000}, {4095, 0xfffff},
    };
    temp_dir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string nodes = tmp / "nodes";
    ASSERT_EQ(mkdir(nodes.c_str(), 0755), 0);
    const std::string node = nodes + "/term";
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "major " << c.major << " minor " << c.minor);
        // Without the node (no root; or qemu-user, which sign-extends the
        // device number of a 32-bit mknod and so refuses those with bit 31
        // set) the lookup still parses the field, splits the minor and
        // scans the directory, and finds nothing.
        unlink(node.c_str());
        const bool made = mknod(node.c_str(), S_IFCHR | 0600, makedev(c.major, c.minor)) == 0;
        if (!made && errno != EPERM && !(vesk::test::under_emulation() && errno == EINVAL))
            ADD_FAILURE() << "mknod: " << std::strerror(errno);
        // The kernel's 32-bit encoding, printed as a signed int.
        const uint32_t encoded = (c.minor & 0xffu) | (c.major << 8) | ((c.minor & ~0xffu) << 12);
        const std::string field = std::to_string(static_cast<int32_t>(encoded));
        write_file(tmp / "stat", "4242 (sh) S 1 4242 4242 " + field + " 4242 4194560 0\n");
        const std::string log_path = tmp / "debug.log";
        std::remove(log_path.c_str());
        const std::string answer = in_child([&] {
            if (!set_devsearch(tmp, "/dev/pts:" + nodes))
                return std::string("devsearch not set from the configuration file");
            debug_log dlog(log_path);
            if (!dlog.active())
                return std::string("no debug instance");
            char buf[4096];
            return outcome_of(
                [&] { return vesk::tty::ttyname_from_status((tmp / "stat").c_str(), buf, sizeof buf); });
        });
        EXPECT_EQ(answer, made ? node : "null: ENOENT") << "status field " << field;
        const std::string log = read_file(log_path);
        const std::string dev = std::to_string(encoded);
        EXPECT_TRUE(has_line(log, "comparing dev " + dev + " to /dev/pts/" +
                                      std::to_string(c.minor) + ": no @"))
            << log;
        EXPECT_TRUE(has_line(log, "scanning for dev " + dev + " in " + nodes + " @")) << log;
        EXPECT_EQ(has_line(log, "resolved dev " + dev + " as " + node + " @"), made) << log;
    }
}

//
// verify_ttypath, run on a terminal set up as each case needs.
//

using vesk::test::program_result;

// Runs verify_ttypath (through the emulator in a cross build) in a child
// after setup; setup returns false when the terminal could not be arranged
// (the child then exits with 125).
program_result run_verify_ttypath(const std::function<bool()> &setup)
{
    vesk::test::run_options opts;
    opts.in_child = setup;
    return vesk::test::run_program(VERIFY_TTYPATH, {VERIFY_TTYPATH, "ignored"}, opts);
}

bool stdin_from(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    return fd != -1 && dup2(fd, STDIN_FILENO) == STDIN_FILENO;
}

TEST(verify_ttypath, verdicts)
{
    pty_pair a, b;
    OPEN_PTY(a);
    OPEN_PTY(b);
    temp_dir tmp;
    const std::string file = tmp / "input";
    write_file(file, "not a terminal\n");
    const std::string &pa = a.slave_path();
    struct program_case {
        const char *desc;
        std::function<bool()> setup;
        std::string out;
        int status;
    };
    const bool emulated = vesk::test::under_emulation();
    const program_case cases[] = {
        {"no terminal at all", [] { return setsid() != -1 && stdin_from("/dev/null"); },
         "verify_ttypath: OK (none)\n", 0},
        {"stdin is the controlling terminal",
         [&] { return take_controlling_tty(pa) && stdin_from(pa); },
         "verify_ttypath: OK (" + pa + ")\n", 0},
        {"stdin redirected from a file",
         [&] { return take_controlling_tty(pa) && stdin_from(file); },
         "verify_ttypath: SKIP (" + pa + ")\n", 0},
        {"stdin another terminal",
         [&] { return take_controlling_tty(pa) && stdin_from(b.slave_path()); },
         "verify_ttypath: FAIL " + pa + " (vesk) vs. " + b.slave_path() + " (libc)\n", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        // Under emulation only the case without a terminal can be had.
        if (emulated && c.out.find("(none)") == std::string::npos)
            continue;
        const program_result r = run_verify_ttypath(c.setup);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "");
    }
}

} // namespace
