// SPDX-License-Identifier: MIT
// The exec-blocking library's seccomp program, run by a small interpreter of
// classic BPF against made-up call records instead of by a kernel: user-mode
// emulation cannot load a filter, and a kernel runs only its own
// architecture's calls.  So every architecture word the program names, and
// the ones it does not, can be tried here on any machine.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <sys/syscall.h>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>

#include <gtest/gtest.h>

#include "exec/noexec_filter.h"

namespace {

constexpr uint32_t DENY = SECCOMP_RET_ERRNO | EACCES;
constexpr uint32_t ALLOW = SECCOMP_RET_ALLOW;

// What one run of a program gave.
struct outcome {
    uint32_t action = 0;
    // Constants the architecture word was compared with, in order.
    std::vector<uint32_t> arch_compares;
    // Why the program could not be run to a return; empty when it could.
    std::string fault;
};

// Runs a classic BPF program over one call record as the kernel's seccomp
// does: 32-bit loads from the record in the machine's byte order, the
// scratch memory, arithmetic, forward jumps and returns.  Anything the
// kernel would refuse to load or that would go wrong at run time (a load
// outside the record, a jump past the end, falling off the end, an unknown
// instruction) ends the run with a fault.
outcome evaluate(std::span<const sock_filter> prog, const seccomp_data &data)
{
    outcome out;
    uint32_t a = 0;
    uint32_t x = 0;
    uint32_t mem[BPF_MEMWORDS] = {};
    bool a_is_arch = false;
    auto fail = [&](size_t pc, const std::string &why) {
        out.fault = "instruction " + std::to_string(pc) + ": " + why;
        return out;
    };

    size_t pc = 0;
    while (pc < prog.size()) {
        const sock_filter in = prog[pc];
        const size_t at = pc++;
        const uint32_t src = BPF_SRC(in.code) == BPF_X ? x : in.k;
        switch (BPF_CLASS(in.code)) {
        case BPF_LD:
        case BPF_LDX: {
            uint32_t v = 0;
            const bool to_a = BPF_CLASS(in.code) == BPF_LD;
            if (in.code == (BPF_LD | BPF_W | BPF_ABS)) {
                if (in.k % 4 != 0 || in.k > sizeof data - 4)
                    return fail(at, "load outside the record at " + std::to_string(in.k));
                std::memcpy(&v, reinterpret_cast<const char *>(&data) + in.k, 4);
            } else if (BPF_MODE(in.code) == BPF_LEN && BPF_SIZE(in.code) == BPF_W) {
                v = sizeof data;
            } else if (BPF_MODE(in.code) == BPF_IMM) {
                v = in.k;
            } else if (BPF_MODE(in.code) == BPF_MEM && in.k < BPF_MEMWORDS) {
                v = mem[in.k];
            } else {
                return fail(at, "load not allowed in a seccomp filter");
            }
            if (to_a) {
                a = v;
                a_is_arch = in.code == (BPF_LD | BPF_W | BPF_ABS) &&
                            in.k == offsetof(seccomp_data, arch);
            } else {
                x = v;
            }
            break;
        }
        case BPF_ST:
        case BPF_STX:
            if (in.k >= BPF_MEMWORDS)
                return fail(at, "store outside the scratch memory");
            mem[in.k] = BPF_CLASS(in.code) == BPF_ST ? a : x;
            break;
        case BPF_ALU:
            switch (BPF_OP(in.code)) {
            case BPF_ADD: a += src; break;
            case BPF_SUB: a -= src; break;
            case BPF_MUL: a *= src; break;
            case BPF_DIV:
            case BPF_MOD:
                if (src == 0)
                    return fail(at, "division by zero");
                a = BPF_OP(in.code) == BPF_DIV ? a / src : a % src;
                break;
            case BPF_OR: a |= src; break;
            case BPF_AND: a &= src; break;
            case BPF_XOR: a ^= src; break;
            case BPF_LSH: a = src < 32 ? a << src : 0; break;
            case BPF_RSH: a = src < 32 ? a >> src : 0; break;
            case BPF_NEG: a = 0 - a; break;
            default: return fail(at, "unknown arithmetic");
            }
            a_is_arch = false;
            break;
        case BPF_JMP: {
            if (BPF_OP(in.code) == BPF_JA) {
                pc += in.k;
            } else {
                bool taken = false;
                switch (BPF_OP(in.code)) {
                case BPF_JEQ: taken = a == src; break;
                case BPF_JGT: taken = a > src; break;
                case BPF_JGE: taken = a >= src; break;
                case BPF_JSET: taken = (a & src) != 0; break;
                default: return fail(at, "unknown jump");
                }
                if (a_is_arch && BPF_SRC(in.code) == BPF_K)
                    out.arch_compares.push_back(in.k);
                pc += taken ? in.jt : in.jf;
            }
            if (pc >= prog.size())
                return fail(at, "jump past the end");
            break;
        }
        case BPF_RET:
            if (BPF_RVAL(in.code) == BPF_K)
                out.action = in.k;
            else if (BPF_RVAL(in.code) == BPF_A)
                out.action = a;
            else
                return fail(at, "unknown return");
            return out;
        case BPF_MISC:
            if (BPF_MISCOP(in.code) == BPF_TAX) {
                x = a;
            } else {
                a = x;
                a_is_arch = false;
            }
            break;
        default:
            return fail(at, "unknown instruction class");
        }
    }
    return fail(prog.size(), "ran off the end without returning");
}

// One system call interface a process may use: its architecture word and
// the numbers of the calls that matter.  The numbers are those of the
// kernel's tables (asm/unistd_64.h, unistd_32.h, unistd_x32.h for x86;
// asm-generic/unistd.h for aarch64; asm/unistd-eabi.h for arm).
struct call {
    const char *name;
    uint32_t nr;
};
struct interface {
    const char *name;
    uint32_t arch;
    std::vector<call> blocked; // execve and execveat: EACCES
    std::vector<call> passed;  // process creation, waiting, reading, writing
    uint32_t base;             // numbers of the interface start here
};

constexpr uint32_t X32 = 0x40000000;

const interface x86_64_calls = {
    "x86_64",
    AUDIT_ARCH_X86_64,
    // Kernels before 5.4 also ran 520 and 545 without the x32 bit, and 59
    // and 322 with it: those are execve and execveat too.
    {{"execve", 59}, {"execveat", 322}, {"execve (x32 number)", 520},
     {"execveat (x32 number)", 545}},
    {{"read", 0}, {"write", 1}, {"clone", 56}, {"fork", 57}, {"vfork", 58}, {"wait4", 61},
     {"waitid", 247}, {"clone3", 435}},
    0,
};
const interface x32_calls = {
    "x32",
    AUDIT_ARCH_X86_64,
    {{"execve", X32 | 520}, {"execveat", X32 | 545}, {"execve (x86_64 number)", X32 | 59},
     {"execveat (x86_64 number)", X32 | 322}},
    {{"read", X32 | 0}, {"write", X32 | 1}, {"clone", X32 | 56}, {"fork", X32 | 57},
     {"vfork", X32 | 58}, {"wait4", X32 | 61}, {"waitid", X32 | 529}, {"clone3", X32 | 435}},
    X32,
};
const interface i386_calls = {
    "i386",
    AUDIT_ARCH_I386,
    {{"execve", 11}, {"execveat", 358}},
    {{"read", 3}, {"write", 4}, {"fork", 2}, {"waitpid", 7}, {"wait4", 114}, {"clone", 120},
     {"vfork", 190}, {"waitid", 284}, {"clone3", 435}},
    0,
};
// The generic table has no fork or vfork: both are clone there.
const interface aarch64_calls = {
    "aarch64",
    AUDIT_ARCH_AARCH64,
    {{"execve", 221}, {"execveat", 281}},
    {{"read", 63}, {"write", 64}, {"waitid", 95}, {"clone", 220}, {"wait4", 260},
     {"clone3", 435}},
    0,
};
const interface arm_calls = {
    "arm",
    AUDIT_ARCH_ARM,
    {{"execve", 11}, {"execveat", 387}},
    {{"read", 3}, {"write", 4}, {"fork", 2}, {"wait4", 114}, {"clone", 120}, {"vfork", 190},
     {"waitid", 280}, {"clone3", 435}},
    0,
};

// The interfaces the program names on each architecture: a 64-bit build
// its own and the 32-bit compatibility one, which the same process can
// enter too; a 32-bit build its own only.  (A 32-bit x86 process can still
// reach the 64-bit interface; to its program that is an unknown one.)
#if defined(__x86_64__)
const std::vector<interface> named = {x86_64_calls, x32_calls, i386_calls};
static_assert(SYS_execve == 59 && SYS_execveat == 322);
#elif defined(__aarch64__)
const std::vector<interface> named = {aarch64_calls, arm_calls};
static_assert(SYS_execve == 221 && SYS_execveat == 281);
#elif defined(__i386__)
const std::vector<interface> named = {i386_calls};
static_assert(SYS_execve == 11 && SYS_execveat == 358);
#elif defined(__arm__) && defined(__ARM_EABI__) && !defined(__ARMEB__)
const std::vector<interface> named = {arm_calls};
static_assert(SYS_execve == 11 && SYS_execveat == 387);
#else
const std::vector<interface> named = {};
#endif

// Numbers past the highest call of every table above.
constexpr uint32_t SWEEP = 1024;

std::span<const sock_filter> library_filter()
{
    sock_fprog prog{};
    if (noexec_seccomp_filter(&prog) == 0)
        return {};
    return {prog.filter, prog.len};
}

seccomp_data record(uint32_t arch, uint32_t nr)
{
    seccomp_data d{};
    d.nr = static_cast<int>(nr);
    d.arch = arch;
    // Arguments and the call's address must not matter.
    d.instruction_pointer = 0x7f00deadbeefULL;
    for (auto &arg : d.args)
        arg = 0xfffffffffffffff0ULL;
    return d;
}

// Formatted apart from the test's messages: gcc's UBSan takes std::hex
// handed to them for a misaligned reference on 32-bit Arm (Thumb code).
std::string hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", unsigned(v));
    return text;
}

// Runs the library's program on one record; a fault fails the test.
uint32_t action_for(uint32_t arch, uint32_t nr)
{
    const outcome r = evaluate(library_filter(), record(arch, nr));
    EXPECT_EQ(r.fault, "") << "arch " << hex(arch) << ", call " << nr;
    return r.action;
}

std::string describe(uint32_t action)
{
    if (action == ALLOW)
        return "allow";
    if (action == DENY)
        return "EACCES";
    return "action " + hex(action);
}

class NoexecFilter : public testing::Test {
  protected:
    void SetUp() override
    {
        if (named.empty())
            GTEST_SKIP() << "the library has no seccomp program for this architecture";
        ASSERT_FALSE(library_filter().empty())
            << "no seccomp program on an architecture whose calls the library knows";
    }
};

// The interpreter's own checks, so that a pass below means something.
TEST(BpfInterpreter, RunsAndRefuses)
{
    const sock_filter arch_then_nr[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 7, 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_STMT(BPF_RET | BPF_A, 0),
        BPF_STMT(BPF_RET | BPF_K, 99),
    };
    EXPECT_EQ(evaluate(arch_then_nr, record(7, 42)).action, 42u);
    const outcome other = evaluate(arch_then_nr, record(8, 42));
    EXPECT_EQ(other.action, 99u);
    EXPECT_EQ(other.arch_compares, std::vector<uint32_t>{7});

    const sock_filter past_record[] = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, sizeof(seccomp_data)),
                                       BPF_STMT(BPF_RET | BPF_A, 0)};
    EXPECT_NE(evaluate(past_record, record(0, 0)).fault, "");
    const sock_filter no_return[] = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 0)};
    EXPECT_NE(evaluate(no_return, record(0, 0)).fault, "");
    const sock_filter far_jump[] = {BPF_JUMP(BPF_JMP | BPF_JA, 5, 0, 0),
                                    BPF_STMT(BPF_RET | BPF_K, 0)};
    EXPECT_NE(evaluate(far_jump, record(0, 0)).fault, "");
}

// The program compares the architecture word with exactly the words of the
// interfaces listed for this build, so that the cases below cover each.
TEST_F(NoexecFilter, NamesEveryInterfaceOfThisArchitecture)
{
    // A word that matches nothing passes every comparison made with it.
    const outcome r = evaluate(library_filter(), record(0, 0));
    ASSERT_EQ(r.fault, "");
    const std::set<uint32_t> compared(r.arch_compares.begin(), r.arch_compares.end());
    std::set<uint32_t> expected;
    for (const interface &i : named)
        expected.insert(i.arch);
    EXPECT_EQ(compared, expected);
}

// Through every interface the process can use: execve and execveat fail
// with EACCES, the named calls pass, and so does every other number.
TEST_F(NoexecFilter, BlocksExecAndPassesEverythingElse)
{
    for (const interface &i : named) {
        SCOPED_TRACE(i.name);
        std::set<uint32_t> blocked;
        for (const call &c : i.blocked) {
            EXPECT_EQ(describe(action_for(i.arch, c.nr)), describe(DENY)) << c.name;
            blocked.insert(c.nr);
        }
        for (const call &c : i.passed)
            EXPECT_EQ(describe(action_for(i.arch, c.nr)), describe(ALLOW)) << c.name;
        for (uint32_t nr = i.base; nr < i.base + SWEEP; nr++) {
            if (blocked.count(nr) == 0) {
                EXPECT_EQ(describe(action_for(i.arch, nr)), describe(ALLOW)) << "call " << nr;
            }
        }
    }
}

// A call through an interface the program does not name fails with EACCES,
// whatever its number, rather than being guessed at; the process is never
// killed.  That includes the interfaces of the other word size of this
// machine's family that this build does not name.
TEST_F(NoexecFilter, RefusesEveryCallOfAnUnknownArchitecture)
{
    std::set<uint32_t> known;
    for (const interface &i : named)
        known.insert(i.arch);
    const uint32_t words[] = {AUDIT_ARCH_X86_64,  AUDIT_ARCH_I386,    AUDIT_ARCH_AARCH64,
                              AUDIT_ARCH_ARM,     AUDIT_ARCH_ARMEB,   AUDIT_ARCH_MIPS,
                              AUDIT_ARCH_PPC64LE, AUDIT_ARCH_RISCV64, AUDIT_ARCH_S390X,
                              0,                  0xffffffff};
    for (const uint32_t arch : words) {
        if (known.count(arch) != 0)
            continue;
        SCOPED_TRACE("arch " + hex(arch));
        for (uint32_t nr = 0; nr < SWEEP; nr++)
            EXPECT_EQ(describe(action_for(arch, nr)), describe(DENY)) << "call " << nr;
        for (const interface *i : {&x86_64_calls, &x32_calls, &i386_calls, &aarch64_calls,
                                   &arm_calls}) {
            for (const call &c : i->passed)
                EXPECT_EQ(describe(action_for(arch, c.nr)), describe(DENY))
                    << i->name << " " << c.name;
        }
    }
}

} // namespace
