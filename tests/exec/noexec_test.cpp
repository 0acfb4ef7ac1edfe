// SPDX-License-Identifier: MIT
// Our exec-blocking library, preloaded into a real program: every route to
// another program fails while processes can still be made and waited for,
// the library loads and blocks on a kernel that refuses seccomp filters, and
// it needs nothing but the C library.
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <type_traits>
#include <sys/syscall.h>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using vesk::test::program_result;
using vesk::test::scratch_dir;

const std::vector<std::string> library_routes = {
    "execl",    "execle",      "execlp",       "execv", "execve", "execvp",
    "execvpe",  "fexecve",     "execveat",     "posix_spawn", "posix_spawnp",
    "popen",    "system",      "vfork",
};
const std::vector<std::string> syscall_routes = {"syscall_execve", "syscall_execveat"};

std::vector<std::string> all_routes()
{
    std::vector<std::string> v = library_routes;
    v.insert(v.end(), syscall_routes.begin(), syscall_routes.end());
    return v;
}

// The test's own environment, with only our library preloaded when asked.
std::vector<std::string> environment(bool preload)
{
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; e++) {
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0)
            env.emplace_back(*e);
    }
    if (preload)
        env.emplace_back("LD_PRELOAD=" VESK_NOEXEC);
    return env;
}

program_result run_routes(const scratch_dir &dir, bool preload,
                          const std::vector<std::string> &routes)
{
    std::vector<std::string> args = {"exec_routes", dir.path()};
    args.insert(args.end(), routes.begin(), routes.end());
    vesk::test::run_options opts;
    opts.env = environment(preload);
    return vesk::test::run_program(EXEC_ROUTES, args, opts);
}

bool kernel_has_seccomp_filters()
{
    // A filter mode request with a null program fails with EFAULT where
    // filters exist and with EINVAL where they do not.
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, nullptr) == -1 && errno == EFAULT;
}

void expect_line(const std::string &out, const std::string &line)
{
    EXPECT_NE(out.find(line + "\n"), std::string::npos) << "missing \"" << line << "\" in\n"
                                                        << out;
}

// The library's own routes were blocked and their targets never ran, and
// the process-making calls that do not start a program still work.
void expect_library_routes_blocked(const scratch_dir &dir, const std::string &out)
{
    expect_line(out, "process clone: works");
    expect_line(out, "process vfork: works");
    for (const std::string &route : library_routes) {
        SCOPED_TRACE(route);
        EXPECT_NE(out.find(route + ": blocked ("), std::string::npos) << out;
        EXPECT_FALSE(vesk::test::exists(dir / route));
    }
}

// Without the library every route runs its target: the routes are real.
TEST(NoexecLibrary, EveryRouteRunsWithoutTheLibrary)
{
    VESK_SKIP_UNDER_EMULATION("starts other target programs");
    scratch_dir dir;
    const auto r = run_routes(dir, false, all_routes());
    EXPECT_EQ(r.status, int(all_routes().size())) << r.out << r.err;
    for (const std::string &route : all_routes()) {
        SCOPED_TRACE(route);
        expect_line(r.out, route + ": ran");
        EXPECT_TRUE(vesk::test::exists(dir / route));
    }
}

TEST(NoexecLibrary, EveryLibraryRouteIsBlocked)
{
    VESK_SKIP_UNDER_EMULATION("preloads a library into another target program");
    scratch_dir dir;
    const auto r = run_routes(dir, true, library_routes);
    EXPECT_EQ(r.status, 0) << r.describe() << "\n" << r.out << r.err;
    expect_library_routes_blocked(dir, r.out);
    expect_line(r.out, "execve: blocked (EACCES)");
    expect_line(r.out, "posix_spawn: blocked (EACCES)");
    expect_line(r.out, "popen: blocked (null, EACCES)");
}

TEST(NoexecLibrary, RawSystemCallsAreBlockedBySeccomp)
{
    VESK_SKIP_UNDER_EMULATION("preloads a library into another target program");
    if (!kernel_has_seccomp_filters())
        GTEST_SKIP() << "this kernel has no seccomp filters";
    scratch_dir dir;
    const auto r = run_routes(dir, true, syscall_routes);
    EXPECT_EQ(r.status, 0) << r.describe() << "\n" << r.out << r.err;
    expect_line(r.out, "seccomp: 2");
    for (const std::string &route : syscall_routes) {
        SCOPED_TRACE(route);
        expect_line(r.out, route + ": blocked (EACCES)");
        EXPECT_FALSE(vesk::test::exists(dir / route));
    }
}

// Makes this process look like it runs on a kernel without seccomp filters:
// prctl(PR_SET_SECCOMP) fails with EINVAL and seccomp() with ENOSYS, as
// there.  The filter itself is the only way to do that without such a
// kernel; it allows everything else.
bool pretend_no_seccomp_filters()
{
#if defined(__x86_64__)
    constexpr unsigned native_arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned native_arch = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
    constexpr unsigned native_arch = AUDIT_ARCH_I386;
#elif defined(__arm__) && !defined(__ARMEB__)
    constexpr unsigned native_arch = AUDIT_ARCH_ARM;
#else
    return false;
#endif
    const unsigned ret_errno = SECCOMP_RET_ERRNO;
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, native_arch, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_seccomp, 5, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_prctl, 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PR_SET_SECCOMP, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, ret_errno | EINVAL),
        BPF_STMT(BPF_RET | BPF_K, ret_errno | ENOSYS),
    };
    sock_fprog prog = {static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

TEST(NoexecLibrary, WithoutSeccompItLoadsAndTheLibraryRoutesStillBlock)
{
    VESK_SKIP_UNDER_EMULATION("preloads a library into another target program");
    if (!kernel_has_seccomp_filters())
        GTEST_SKIP() << "this kernel has no seccomp filters to pretend with";
    scratch_dir dir;
    std::vector<std::string> args = {"exec_routes", dir.path()};
    std::vector<std::string> env = environment(true);
    const auto r = vesk::test::run_in_child([&] {
        if (!pretend_no_seccomp_filters())
            _exit(120);
        std::vector<char *> argv = vesk::test::c_vector(args);
        std::vector<char *> envp = vesk::test::c_vector(env);
        execve(EXEC_ROUTES, argv.data(), envp.data());
    });
    // Only the raw system calls get through.
    EXPECT_EQ(r.status, int(syscall_routes.size()))
        << r.describe() << "\n" << r.out << r.err;
    expect_library_routes_blocked(dir, r.out);
    for (const std::string &route : syscall_routes)
        expect_line(r.out, route + ": ran");
}

// The ELF types of each word size; a library is read with those of the
// machine it was built for (so one elf_class is never read).
struct elf64 {
    using ehdr = Elf64_Ehdr;
    using phdr = Elf64_Phdr;
    using dyn = Elf64_Dyn;
    using addr = Elf64_Addr;
    [[maybe_unused]] static constexpr unsigned char elf_class = ELFCLASS64;
};
struct elf32 {
    using ehdr = Elf32_Ehdr;
    using phdr = Elf32_Phdr;
    using dyn = Elf32_Dyn;
    using addr = Elf32_Addr;
    [[maybe_unused]] static constexpr unsigned char elf_class = ELFCLASS32;
};
using native_elf = std::conditional_t<sizeof(void *) == 8, elf64, elf32>;

// The DT_NEEDED names of an ELF shared object.
template <typename Elf> std::set<std::string> needed_libraries(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (image.size() < sizeof(typename Elf::ehdr) || image.compare(0, SELFMAG, ELFMAG) != 0 ||
        image[EI_CLASS] != Elf::elf_class) {
        ADD_FAILURE() << path << ": not an ELF object of this machine's word size";
        return names;
    }
    auto at = [&](size_t off) { return image.data() + off; };
    typename Elf::ehdr eh;
    std::memcpy(&eh, at(0), sizeof(eh));
    std::vector<typename Elf::phdr> phdrs(eh.e_phnum);
    std::memcpy(phdrs.data(), at(eh.e_phoff), eh.e_phnum * sizeof(typename Elf::phdr));
    // Addresses in the dynamic section are virtual; the loadable segments
    // say where they are in the file.
    auto file_offset = [&](typename Elf::addr addr) -> size_t {
        for (const auto &ph : phdrs) {
            if (ph.p_type == PT_LOAD && addr >= ph.p_vaddr && addr < ph.p_vaddr + ph.p_filesz)
                return addr - ph.p_vaddr + ph.p_offset;
        }
        return 0;
    };
    for (const auto &ph : phdrs) {
        if (ph.p_type != PT_DYNAMIC)
            continue;
        std::vector<typename Elf::dyn> dyn(ph.p_filesz / sizeof(typename Elf::dyn));
        std::memcpy(dyn.data(), at(ph.p_offset), dyn.size() * sizeof(typename Elf::dyn));
        size_t strtab = 0;
        for (const auto &d : dyn) {
            if (d.d_tag == DT_STRTAB)
                strtab = file_offset(d.d_un.d_ptr);
        }
        for (const auto &d : dyn) {
            if (d.d_tag == DT_NEEDED)
                names.emplace(at(strtab + d.d_un.d_val));
        }
    }
    return names;
}

// No C++ runtime and no sanitizer runtime: loading it into any program
// must not bring in anything that program might not have.
TEST(NoexecLibrary, NeedsOnlyTheCLibrary)
{
    const std::set<std::string> needed = needed_libraries<native_elf>(VESK_NOEXEC);
    ASSERT_EQ(needed.size(), 1u) << testing::PrintToString(needed);
    EXPECT_EQ(needed.begin()->rfind("libc.so", 0), 0u) << *needed.begin();
}

} // namespace
