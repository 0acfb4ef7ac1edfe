// SPDX-License-Identifier: MIT
// The preload environment and the exec wrapper as built: LD_PRELOAD
// handling, allocation failure, and blocking through the configured noexec
// path.  The fallback shell has tests of its own, with a shell that exists
// (exec_shell_test) and with one that does not (exec_no_shell_test).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <vesk/conf.h>
#include <vesk/exec.h>

#include "debug_fixture.hpp"
#include "test_support.hpp"

// Allocation-failure shim: the test is linked with --wrap for malloc and
// realloc, so every call from the test and the libraries comes here.  It
// counts the allocations while armed, and fails the one numbered fail_at
// (counting from 1).
extern "C" void *__real_malloc(size_t size);
extern "C" void *__real_realloc(void *ptr, size_t size);

namespace {

struct alloc_shim {
    bool armed = false;
    int count = 0;
    int fail_at = 0;

    void arm(int fail = 0)
    {
        count = 0;
        fail_at = fail;
        armed = true;
    }
    int disarm()
    {
        armed = false;
        return count;
    }
    bool next_fails()
    {
        return armed && ++count == fail_at;
    }
} shim;

} // namespace

extern "C" void *__wrap_malloc(size_t size)
{
    if (shim.next_fails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_malloc(size);
}

extern "C" void *__wrap_realloc(void *ptr, size_t size)
{
    if (shim.next_fails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_realloc(ptr, size);
}

namespace {

using vesk::test::scratch_dir;

// An environment vector built from texts the test owns.
class env_vector {
public:
    explicit env_vector(std::vector<std::string> entries) : texts_(std::move(entries))
    {
        for (auto &t : texts_)
            slots_.push_back(t.data());
        slots_.push_back(nullptr);
        original_ = slots_;
    }
    char **get() { return slots_.data(); }
    // The caller's vector as it was handed over, slot by slot.
    const std::vector<char *> &original() const { return original_; }
    const std::vector<char *> &slots() const { return slots_; }

private:
    std::vector<std::string> texts_;
    std::vector<char *> slots_;
    std::vector<char *> original_;
};

std::vector<std::string> texts_of(char **envp)
{
    std::vector<std::string> v;
    for (; *envp != nullptr; envp++)
        v.emplace_back(*envp);
    return v;
}

constexpr const char *dso = "/c.so";

struct preload_case {
    const char *desc;
    std::vector<std::string> env;
    std::vector<std::string> want;
    enum { new_vector, same_vector_replaced, unchanged } result;
    int allocations;
};

const preload_case preload_cases[] = {
    {"no LD_PRELOAD: appended to a copy",
     {"PATH=/bin", "HOME=/root"},
     {"PATH=/bin", "HOME=/root", "LD_PRELOAD=/c.so"},
     preload_case::new_vector, 2},
    {"empty environment", {}, {"LD_PRELOAD=/c.so"}, preload_case::new_vector, 2},
    {"other libraries preloaded: ours comes first, theirs keep their order",
     {"A=1", "LD_PRELOAD=/a.so:/b.so", "B=2"},
     {"A=1", "LD_PRELOAD=/c.so:/a.so:/b.so", "B=2"},
     preload_case::same_vector_replaced, 1},
    {"already listed first", {"LD_PRELOAD=/c.so:/a.so"}, {"LD_PRELOAD=/c.so:/a.so"},
     preload_case::unchanged, 0},
    {"already listed in the middle", {"X=1", "LD_PRELOAD=/a.so:/c.so:/b.so"},
     {"X=1", "LD_PRELOAD=/a.so:/c.so:/b.so"}, preload_case::unchanged, 0},
    {"already listed last", {"LD_PRELOAD=/a.so:/c.so", "Y=2"}, {"LD_PRELOAD=/a.so:/c.so", "Y=2"},
     preload_case::unchanged, 0},
    {"already listed among empty elements", {"LD_PRELOAD=::/c.so::"}, {"LD_PRELOAD=::/c.so::"},
     preload_case::unchanged, 0},
    {"an element that starts with our path is another library",
     {"LD_PRELOAD=/c.so.1"}, {"LD_PRELOAD=/c.so:/c.so.1"}, preload_case::same_vector_replaced, 1},
    {"an element that is a prefix of our path is another library",
     {"LD_PRELOAD=/c.s"}, {"LD_PRELOAD=/c.so:/c.s"}, preload_case::same_vector_replaced, 1},
    {"only the first of two LD_PRELOAD entries changes",
     {"LD_PRELOAD=/a.so", "X=1", "LD_PRELOAD=/b.so"},
     {"LD_PRELOAD=/c.so:/a.so", "X=1", "LD_PRELOAD=/b.so"},
     preload_case::same_vector_replaced, 1},
    {"only the first of two LD_PRELOAD entries is examined",
     {"LD_PRELOAD=/c.so", "LD_PRELOAD=/b.so"}, {"LD_PRELOAD=/c.so", "LD_PRELOAD=/b.so"},
     preload_case::unchanged, 0},
    {"the variable's name is matched with its letter case",
     {"ld_preload=/a.so"}, {"ld_preload=/a.so", "LD_PRELOAD=/c.so"}, preload_case::new_vector, 2},
    {"a longer name is another variable",
     {"LD_PRELOAD_PATH=/a.so"}, {"LD_PRELOAD_PATH=/a.so", "LD_PRELOAD=/c.so"},
     preload_case::new_vector, 2},
    {"an empty value gains our library before it",
     {"LD_PRELOAD="}, {"LD_PRELOAD=/c.so:"}, preload_case::same_vector_replaced, 1},
};

TEST(PreloadDso, Cases)
{
    for (const preload_case &c : preload_cases) {
        SCOPED_TRACE(c.desc);
        env_vector env(c.env);
        shim.arm();
        char **got = preload_dso(env.get(), dso);
        const int allocations = shim.disarm();
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(texts_of(got), c.want);
        EXPECT_EQ(allocations, c.allocations);
        switch (c.result) {
        case preload_case::new_vector:
            EXPECT_NE(got, env.get());
            EXPECT_EQ(env.slots(), env.original()) << "the caller's vector must stay as it was";
            for (size_t i = 0; i < c.env.size(); i++)
                EXPECT_EQ(got[i], env.original()[i]) << "entry texts are shared, slot " << i;
            std::free(got[c.env.size()]);
            std::free(got);
            break;
        case preload_case::same_vector_replaced:
            EXPECT_EQ(got, env.get());
            for (size_t i = 0; i < c.env.size(); i++) {
                if (got[i] != env.original()[i])
                    std::free(got[i]); // the one replaced slot
            }
            break;
        case preload_case::unchanged:
            EXPECT_EQ(got, env.get());
            EXPECT_EQ(env.slots(), env.original());
            break;
        }
    }
}

TEST(DisableExecute, NullLibraryLeavesEnvironmentAloneWithoutAllocating)
{
    for (const std::vector<std::string> &entries :
         {std::vector<std::string>{"PATH=/bin"}, std::vector<std::string>{"LD_PRELOAD=/a.so"}}) {
        SCOPED_TRACE(entries[0]);
        env_vector env(entries);
        shim.arm();
        EXPECT_EQ(disable_execute(env.get(), nullptr), env.get());
        EXPECT_EQ(shim.disarm(), 0);
        EXPECT_EQ(env.slots(), env.original());
    }
}

TEST(DisableExecute, LibraryGoesThroughPreloadDso)
{
    env_vector env({"LD_PRELOAD=/a.so"});
    char **got = disable_execute(env.get(), dso);
    EXPECT_EQ(got, env.get());
    EXPECT_STREQ(got[0], "LD_PRELOAD=/c.so:/a.so");
    std::free(got[0]);
}

// No partial environment ever comes back: whichever allocation fails, the
// program ends with the fatal message.
TEST(PreloadDsoDeathTest, AllocationFailureEndsTheProgram)
{
    struct oom_case {
        const char *desc;
        std::vector<std::string> env;
        int fail_at;
    };
    const oom_case cases[] = {
        {"the new vector", {"PATH=/bin"}, 1},
        {"the new entry of the new vector", {"PATH=/bin"}, 2},
        {"the replaced entry", {"LD_PRELOAD=/a.so"}, 1},
    };
    for (const oom_case &c : cases) {
        SCOPED_TRACE(c.desc);
        env_vector env(c.env);
        EXPECT_EXIT(
            {
                shim.arm(c.fail_at);
                preload_dso(env.get(), dso);
            },
            testing::ExitedWithCode(1), ": preload_dso: unable to allocate memory\r?\n$");
    }
}

// EXEC_NOEXEC preloads the library named by the configured noexec path;
// the program run is exec_routes, which tries execl and reports whether its
// target ran (status 0: blocked, 1: ran).
TEST(VeskExecve, NoexecUsesTheConfiguredLibrary)
{
    VESK_SKIP_UNDER_EMULATION("starts other target programs");
    struct noexec_case {
        const char *desc;
        std::string conf;
        int flags;
        int want_status;
    };
    const noexec_case cases[] = {
        {"configured library, blocking asked", "Path noexec " VESK_NOEXEC "\n", EXEC_NOEXEC, 0},
        {"configured library, no blocking asked", "Path noexec " VESK_NOEXEC "\n", 0, 1},
        {"noexec path removed by the file: nothing blocked", "Path noexec\n", EXEC_NOEXEC, 1},
    };
    for (const noexec_case &c : cases) {
        SCOPED_TRACE(c.desc);
        scratch_dir dir;
        const std::string conf = dir / "vesk.conf";
        vesk::test::write_file(conf, c.conf);
        const auto r = vesk::test::run_in_child([&] {
            if (vesk_conf_read_v1(conf.c_str(), CONF_TYPE_PATH) != 1)
                _exit(120);
            std::vector<std::string> args = {"exec_routes", dir.path(), "execl"};
            std::vector<char *> argv = vesk::test::c_vector(args);
            vesk_execve(-1, EXEC_ROUTES, argv.data(), environ, c.flags);
        });
        EXPECT_EQ(r.status, c.want_status)
            << r.describe() << "\n" << r.out << r.err;
        EXPECT_EQ(vesk::test::exists(dir / "execl"), c.want_status == 1);
    }
}

// A configured library that the dynamic loader could not preload would let
// the command run unblocked (the loader only warns): with blocking asked
// for, nothing runs, vesk_execve says why in errno and warns naming the
// library.  The command, exec_routes, would leave a file behind if it ran
// at all.  Nothing is started, so this holds under emulation too.
TEST(VeskExecve, NoexecLibraryThatCannotBePreloadedRunsNothing)
{
    struct unusable_case {
        const char *desc;
        std::string library; // below the scratch folder
        int want_errno;
        const char *want_warning; // after "unable to preload <library>"
        bool drop_root = false;   // as root the file would be readable
    };
    const unusable_case cases[] = {
        {"missing", "/missing/vesk_noexec.so", ENOENT, ": "},
        {"not readable", "/unreadable.so", EACCES, ": ", true},
        {"a folder", "/folder.so", EACCES, ": "},
        {"not an ELF object", "/text.so", ENOEXEC, ": "},
        {"empty", "/empty.so", ENOEXEC, ": "},
        {"an ELF object of the other class", "/other_class.so", ENOEXEC, ": "},
        {"a path the loader splits", "/a:b.so", EINVAL, ": the path holds a blank or a colon"},
    };
    for (const unusable_case &c : cases) {
        SCOPED_TRACE(c.desc);
        scratch_dir dir;
        dir.write("unreadable.so", vesk::test::read_file(VESK_NOEXEC), 0);
        dir.write("text.so", "not a library\n");
        dir.write("empty.so", "");
        std::string other_class = vesk::test::read_file(VESK_NOEXEC);
        other_class[4] = other_class[4] == 1 ? 2 : 1; // ELFCLASS32 and ELFCLASS64
        dir.write("other_class.so", other_class);
        dir.write("a:b.so", vesk::test::read_file(VESK_NOEXEC));
        ASSERT_EQ(mkdir((dir / "folder.so").c_str(), 0755), 0);
        // The mark's folder must be writable by whoever the child is.
        ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
        const std::string library = dir.path() + c.library;
        const std::string conf = dir / "vesk.conf";
        vesk::test::write_file(conf, "Path noexec " + library + "\n");
        const auto r = vesk::test::run_in_child([&] {
            if (vesk_conf_read_v1(conf.c_str(), CONF_TYPE_PATH) != 1)
                _exit(120);
            if (c.drop_root && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(121);
            std::vector<std::string> args = {"exec_routes", dir.path(), "execl"};
            std::vector<char *> argv = vesk::test::c_vector(args);
            errno = 0;
            const int rc = vesk_execve(-1, EXEC_ROUTES, argv.data(), environ, EXEC_NOEXEC);
            _exit(rc == -1 ? 64 + errno : 122);
        });
        EXPECT_EQ(r.status, 64 + c.want_errno)
            << "want errno " << strerrorname_np(c.want_errno) << "; " << r.describe() << "\n"
            << r.out << r.err;
        EXPECT_EQ(r.out, "") << "the command ran";
        EXPECT_FALSE(vesk::test::exists(dir / "execl")) << "the command ran";
        const std::string warning = "unable to preload " + library + c.want_warning;
        EXPECT_NE(r.err.find(warning), std::string::npos) << warning << " in\n" << r.err;
    }
}

// What the debug log shows: the command at info, and traces that carry the
// results while leaving errno as the failed exec set it.
class ExecDebugLog : public vesk::test::debug_fixture {};

TEST_F(ExecDebugLog, CommandAndTraces)
{
    ASSERT_GE(reg_file("exec_test", "debug", "util@trace"), 0);
    char *argv[] = {const_cast<char *>("prog"), const_cast<char *>("arg1"), nullptr};
    char *envp[] = {const_cast<char *>("SECRET=1"), nullptr};
    errno = 0;
    EXPECT_EQ(vesk_execve(-1, "/nonexistent/prog", argv, envp, 0), -1);
    EXPECT_EQ(errno, ENOENT);

    env_vector env({"LD_PRELOAD=/c.so"});
    EXPECT_EQ(disable_execute(env.get(), dso), env.get());

    const std::string log = content("debug");
    EXPECT_NE(log.find("] exec /nonexistent/prog [prog arg1]\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("SECRET"), std::string::npos) << "the environment is shown only at debug";
    for (const char *trace : {"-> vesk_execve @ :", "] <- vesk_execve @ :", "-> disable_execute @ :",
                              "-> preload_dso @ :", "<- preload_dso @ :"}) {
        EXPECT_NE(log.find(trace), std::string::npos) << trace << " in\n" << log;
    }
    EXPECT_NE(log.find(" := -1\n"), std::string::npos) << log;
}

TEST_F(ExecDebugLog, AllocationFailureIsLoggedBeforeTheProgramEnds)
{
    ASSERT_GE(reg_file("exec_test", "debug", "util@err"), 0);
    env_vector env({"PATH=/bin"});
    EXPECT_EXIT(
        {
            shim.arm(1);
            preload_dso(env.get(), dso);
        },
        testing::ExitedWithCode(1), "preload_dso: unable to allocate memory");
    const std::string log = content("debug");
    EXPECT_NE(log.find("] preload_dso: unable to allocate memory @ preload_dso() :"),
              std::string::npos)
        << log;
}

} // namespace
