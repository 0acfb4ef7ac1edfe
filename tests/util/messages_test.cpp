// SPDX-License-Identifier: MIT
// Program name, warnings, fatal messages and the hooks around them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include <vesk/messages.h>

#include "util/compat.hpp"
#include "vesk_config.h"

namespace {

// Reads everything from fd until end of input (or until the writer has
// nothing more to give, for a terminal master).
std::string drain(int fd)
{
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof(buf));
        // A zero return is end of input, and a negative one ends the loop too, so a read error
        // such as the EIO a terminal master gives after its slave closes ends the text quietly
        // instead of failing.
        if (n <= 0)
            break;
        out.append(buf, size_t(n));
    }
    return out;
}

// Points standard error at a new descriptor for the fixture's life.
class stderr_redirect {
public:
    // Keeps a duplicate of the current standard error in saved_ so the destructor can put it back.
    // The caller still owns fd and must close it, because dup2 makes a separate descriptor.
    explicit stderr_redirect(int fd) : saved_(dup(STDERR_FILENO))
    {
        // Flushing first sends text already buffered in stderr to the old target, not the new one.
        std::fflush(stderr);
        dup2(fd, STDERR_FILENO);
    }
    ~stderr_redirect()
    {
        // Pushes out what the tested code wrote through stderr while the redirected descriptor is
        // still in place.
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

// Runs fn with standard error on a pipe and returns what it wrote.
template <typename Fn> std::string capture_on_pipe(Fn fn)
{
    // p[0] is the read end and p[1] the write end.
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    {
        // The redirect lives only in this block, so standard error and its copy of the write end
        // are restored before draining.
        stderr_redirect r(p[1]);
        fn();
    }
    // drain sees end of input only once every write end is closed. The redirect's copy went when
    // standard error was restored, and this closes the last one; without it read would block.
    close(p[1]);
    std::string out = drain(p[0]);
    close(p[0]);
    return out;
}

// Every expected message starts with "prog", the name set here. TearDown puts back the earlier
// name and clears both warning hooks, so a hook set in one test cannot swallow the output of the
// next.
class messages : public testing::Test {
protected:
    void SetUp() override
    {
        saved_ = vesk::compat::getprogname();
        vesk::compat::setprogname("prog");
    }
    void TearDown() override
    {
        vesk::compat::setprogname(saved_);
        vesk_warn_set_conv_v1(nullptr);
        vesk_warn_set_wrap_hook_v1(nullptr);
    }

private:
    // Name in effect before SetUp, restored by TearDown.
    const char *saved_ = nullptr;
};

TEST_F(messages, warning_forms_on_a_pipe)
{
    // Captureless lambdas convert to the plain function pointer in call. With a null format, warn
    // prints the name and the errno text, while warnx prints the name alone.
    struct warn_case {
        const char *desc;
        void (*call)();
        const char *want;
    };
    static const warn_case cases[] = {
        {"warnx", [] { vesk_warnx_v1("bad %s %d", "thing", 7); }, "prog: bad thing 7\n"},
        {"warn", [] { errno = ENOENT; vesk_warn_v1("open %s", "/x"); },
         "prog: open /x: No such file or directory\n"},
        {"warn null format", [] { errno = EACCES; vesk_warn_v1(nullptr); },
         "prog: Permission denied\n"},
        {"warnx null format", [] { vesk_warnx_v1(nullptr); }, "prog\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        EXPECT_EQ(capture_on_pipe(c.call), c.want);
    }
}

TEST_F(messages, gai_forms_append_the_resolver_text)
{
    // -2 goes straight to gai_strerror, so the expected suffix is whatever this resolver returns
    // for it, not fixed text.
    std::string want = std::string("prog: lookup: ") + gai_strerror(-2) + "\n";
    EXPECT_EQ(capture_on_pipe([] { vesk_gai_warn_v1(-2, "lookup"); }), want);
}

TEST_F(messages, errno_is_preserved_and_taken_on_entry)
{
    errno = ERANGE;
    // The errno set inside the lambda is the one vesk_warn_v1 reads, since capture_on_pipe makes
    // calls of its own before fn runs. The checks after each call show errno comes back unchanged.
    std::string out = capture_on_pipe([] {
        errno = ERANGE;
        vesk_warn_v1("x");
        EXPECT_EQ(errno, ERANGE);
        vesk_warnx_v1("y");
        EXPECT_EQ(errno, ERANGE);
    });
    EXPECT_EQ(out, std::string("prog: x: ") + std::strerror(ERANGE) + "\nprog: y\n");
}

TEST_F(messages, terminal_lines_end_with_carriage_return)
{
    // Standard error goes to the slave side of a pseudo-terminal, and the bytes are read back from
    // the master.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0) << "no pseudo-terminal: " << std::strerror(errno);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // Raw mode, so the line discipline adds no carriage return of its own.
    termios tio{};
    ASSERT_EQ(tcgetattr(slave, &tio), 0);
    cfmakeraw(&tio);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &tio), 0);
    {
        stderr_redirect r(slave);
        vesk_warnx_v1("on a tty");
    }
    // Closing the slave first makes drain stop on the read error instead of waiting on an open
    // terminal.
    close(slave);
    std::string out = drain(master); // EIO once the slave is closed
    close(master);
    // Raw mode adds nothing, so the \r comes from vesk_warnx_v1 itself when standard error is a
    // terminal.
    EXPECT_EQ(out, "prog: on a tty\r\n");
}

// Filled by the hooks below and cleared by the test that installs them. They are globals because
// the hooks are plain function pointers with no user data.
std::vector<std::string> hook_pieces;
std::vector<int> hook_kinds;
std::vector<std::string> wrap_calls;

// Records each message piece and its type. It also checks that warning output asks for no replies
// and passes no callback.
int record_conv(int n, const vesk_conv_message msgs[], vesk_conv_reply *replies,
                vesk_conv_callback *callback)
{
    EXPECT_EQ(replies, nullptr);
    EXPECT_EQ(callback, nullptr);
    wrap_calls.push_back("conv");
    for (int i = 0; i < n; i++) {
        hook_pieces.emplace_back(msgs[i].msg);
        hook_kinds.push_back(msgs[i].msg_type);
    }
    return 0;
}

// Called with restore false before the conversation and true after it. The cookie written on save
// must come back unchanged on restore, so the library has to keep it between the two calls.
bool record_wrap(bool restore, int *cookie)
{
    if (!restore)
        *cookie = 1234;
    else
        EXPECT_EQ(*cookie, 1234);
    wrap_calls.push_back(restore ? "restore" : "save");
    return true;
}

TEST_F(messages, conversation_hook_gets_the_pieces_inside_the_wrap_hook)
{
    hook_pieces.clear();
    hook_kinds.clear();
    wrap_calls.clear();
    vesk_warn_set_conv_v1(record_conv);
    vesk_warn_set_wrap_hook_v1(record_wrap);
    // 1500 characters is past the 1023 noted below, so a message cut to a fixed buffer would fail
    // the comparison.
    std::string long_msg(1500, 'm');
    std::string out = capture_on_pipe([&] {
        errno = ENOENT;
        vesk_warn_v1("%s", long_msg.c_str());
        // errno survives the hooked path as well.
        EXPECT_EQ(errno, ENOENT);
        vesk_warnx_v1(nullptr);
    });
    EXPECT_EQ(out, "") << "nothing goes to standard error while a hook is set";
    // warn sends name, ": ", message, ": ", error text and "\n" as separate pieces. warnx with a
    // null format sends only the name and the newline.
    std::vector<std::string> want = {
        "prog", ": ", long_msg, ": ", std::strerror(ENOENT), "\n", // whole, not cut at 1023
        "prog", "\n",
    };
    EXPECT_EQ(hook_pieces, want);
    for (int k : hook_kinds)
        EXPECT_EQ(k, VESK_CONV_ERROR_MSG);
    // Each message wraps exactly one conversation call in save and restore.
    EXPECT_EQ(wrap_calls, (std::vector<std::string>{"save", "conv", "restore", "save", "conv",
                                                     "restore"}));

    wrap_calls.clear();
    // The lookup returns its second argument here. It still runs the wrap hook once around itself,
    // with no conversation call.
    EXPECT_STREQ(vesk_warn_lookup_v1("vesk", "text"), "text");
    EXPECT_EQ(wrap_calls, (std::vector<std::string>{"save", "restore"}));
}

// Each EXPECT_EXIT body runs in a child process, so changes to order and the registrations made
// there do not reach the parent.
std::string order;
void cb_a() { order += "A"; }
void cb_b() { order += "B"; }
void cb_report()
{
    // The message is already out when the callbacks run.
    std::fprintf(stderr, "callbacks:%s\n", order.c_str());
}
// Registers cb_report while the callback list is already running.
void cb_registers_another() { vesk_fatal_callback_register_v1(cb_report); }

// Callbacks run newest first and after the message is written. cb_b then cb_a give "BA", and
// cb_report, registered first, runs last and prints it.
TEST_F(messages, fatal_runs_callbacks_newest_first_and_exits_1)
{
    order.clear();
    EXPECT_EXIT(
        {
            vesk_fatal_callback_register_v1(cb_report);
            vesk_fatal_callback_register_v1(cb_a);
            vesk_fatal_callback_register_v1(cb_b);
            vesk_fatalx_v1("giving up %d", 3);
        },
        testing::ExitedWithCode(1), "^prog: giving up 3\ncallbacks:BA\n$");
    // Only cb_registers_another is registered, so order stays empty. The "callbacks:" line shows
    // that the cb_report it added was run anyway.
    EXPECT_EXIT(
        {
            // A callback registered while the list runs still runs.
            vesk_fatal_callback_register_v1(cb_registers_another);
            errno = EIO;
            vesk_fatal_v1("disk");
        },
        testing::ExitedWithCode(1), "^prog: disk: Input/output error\ncallbacks:\n$");
}

TEST_F(messages, callback_registration_rules)
{
    // Registering returns 0 on success and -1 for a duplicate. Deregistering returns -1 for a
    // function not in the list, so the list is empty again after these lines.
    EXPECT_EQ(vesk_fatal_callback_deregister_v1(cb_a), -1) << "never registered";
    EXPECT_EQ(vesk_fatal_callback_register_v1(cb_a), 0);
    EXPECT_EQ(vesk_fatal_callback_register_v1(cb_a), -1) << "same function twice";
    EXPECT_EQ(vesk_fatal_callback_register_v1(cb_b), 0);
    EXPECT_EQ(vesk_fatal_callback_deregister_v1(cb_a), 0);
    EXPECT_EQ(vesk_fatal_callback_deregister_v1(cb_a), -1);
    EXPECT_EQ(vesk_fatal_callback_deregister_v1(cb_b), 0);
    order.clear();
    // The second registration of cb_a returns -1, so cb_a runs once and order becomes "A". fatalx
    // with a null format prints only the name.
    EXPECT_EXIT(
        {
            vesk_fatal_callback_register_v1(cb_report);
            vesk_fatal_callback_register_v1(cb_a);
            vesk_fatal_callback_register_v1(cb_a);
            vesk_fatalx_v1(nullptr);
        },
        testing::ExitedWithCode(1), "^prog\ncallbacks:A\n$")
        << "registered twice, run once";
}

TEST(basename, last_component)
{
    struct {
        const char *path, *want;
    } cases[] = {
        {"/usr/local/bin/prog", "prog"}, {"prog", "prog"}, {"dir/", ""}, {"/", ""}, {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // The result is the text after the last slash, and it is empty when the path ends in a
        // slash or is empty.
        EXPECT_STREQ(vesk_basename_v1(c.path), c.want);
    }
    const char *p = "/a/b";
    // For "/a/b" the result is p + 3, a pointer into the argument, not a copy.
    EXPECT_EQ(vesk_basename_v1(p), p + 3) << "points into the argument";
}

#if !VESK_HAVE_GETPROGNAME
// These need a platform name that can be emptied, which only our own
// replacement allows.
TEST(progname, settled_from_the_argument_when_the_platform_has_none)
{
    // With the name emptied, vesk_progname_init_v1 takes the argument's last component and drops
    // an "lt-" prefix. When nothing would remain, as with "lt-", the prefix is kept.
    const char *saved = vesk::compat::getprogname();
    struct {
        const char *arg, *want;
    } cases[] = {
        {"/usr/bin/verify_x", "verify_x"},
        {"/build/.libs/lt-verify_x", "verify_x"},
        {"lt-", "lt-"},
        {"plain", "plain"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arg);
        vesk::compat::setprogname("");
        vesk_progname_init_v1(c.arg);
        EXPECT_STREQ(vesk::compat::getprogname(), c.want);
    }
    // The platform's name wins once it has one.
    vesk::compat::setprogname("first");
    vesk_progname_init_v1("/bin/second");
    EXPECT_STREQ(vesk::compat::getprogname(), "first");
    // A platform name carrying the "lt-" prefix is still stripped, even though the argument is
    // ignored.
    vesk::compat::setprogname("lt-wrapped");
    vesk_progname_init_v1("/bin/second");
    EXPECT_STREQ(vesk::compat::getprogname(), "wrapped");
    // Restored so later tests see the original name.
    vesk::compat::setprogname(saved);
}

TEST(progname, allow_list_falls_back_to_its_first_entry)
{
    // The argument's name, after the same "lt-" stripping, is used only if it appears in the
    // null-terminated list. Otherwise the list's first entry is used.
    const char *saved = vesk::compat::getprogname();
    static const char *const allowed[] = {"vesk", "veskedit", nullptr};
    vesk::compat::setprogname("");
    vesk_progname_init_allow_v1("/usr/bin/veskedit", allowed);
    EXPECT_STREQ(vesk::compat::getprogname(), "veskedit");
    vesk::compat::setprogname("");
    vesk_progname_init_allow_v1("/usr/bin/other", allowed);
    EXPECT_STREQ(vesk::compat::getprogname(), "vesk");
    vesk::compat::setprogname("");
    vesk_progname_init_allow_v1("/usr/bin/lt-veskedit", allowed);
    EXPECT_STREQ(vesk::compat::getprogname(), "veskedit");
    vesk::compat::setprogname(saved);
}
#endif

} // namespace
