// SPDX-License-Identifier: MIT
// The interface address list: hand-built address lists for the records the
// kernel will not give, and real interfaces in private network namespaces
// for the function and the verify_ifaddrs program.
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <ifaddrs.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <optional>
#include <regex>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <vesk/conf.h>
#include <vesk/debug.h>
#include <vesk/netif.h>

#include "debug_capture.hpp"
#include "test_support.hpp"
#include "netif/netif.hpp"

extern char **environ;

namespace {

// A value get_net_ifs must leave alone when it stores no text.
char poison_target;
char *const POISON = &poison_target;

// Hand-built address lists.

// One record as a test writes it; an address or mask text of null leaves
// the field absent, and the family comes from the text.
struct rec {
    const char *name;
    unsigned flags;
    const char *addr;
    const char *mask;
};

constexpr unsigned UP = IFF_UP | IFF_RUNNING;

// Owns the records and their socket addresses for the life of a test.
class record_list {
  public:
    explicit record_list(const std::vector<rec> &recs)
    {
        for (const rec &r : recs)
            add(r);
    }
    record_list(const record_list &) = delete;
    record_list &operator=(const record_list &) = delete;

    const ifaddrs *head() const { return records_.empty() ? nullptr : &records_.front().ifa; }

    // Appends a record with an address of the given family that is no IP
    // address (as the link-layer records of a real list).
    void add_other_family(const char *name, int family)
    {
        record &r = records_.emplace_back();
        r.name = name;
        r.ifa.ifa_name = r.name.data();
        r.ifa.ifa_flags = UP;
        r.addr.ss_family = sa_family_t(family);
        r.ifa.ifa_addr = reinterpret_cast<sockaddr *>(&r.addr);
        link_last();
    }

  private:
    struct record {
        ifaddrs ifa{};
        sockaddr_storage addr{}, mask{};
        std::string name;
    };

    static sockaddr *fill(sockaddr_storage &ss, const char *text)
    {
        if (text == nullptr)
            return nullptr;
        if (std::strchr(text, ':') != nullptr) {
            auto *sin6 = reinterpret_cast<sockaddr_in6 *>(&ss);
            sin6->sin6_family = AF_INET6;
            EXPECT_EQ(inet_pton(AF_INET6, text, &sin6->sin6_addr), 1) << text;
        } else {
            auto *sin = reinterpret_cast<sockaddr_in *>(&ss);
            sin->sin_family = AF_INET;
            EXPECT_EQ(inet_pton(AF_INET, text, &sin->sin_addr), 1) << text;
        }
        return reinterpret_cast<sockaddr *>(&ss);
    }

    void add(const rec &in)
    {
        record &r = records_.emplace_back();
        r.name = in.name;
        r.ifa.ifa_name = r.name.data();
        r.ifa.ifa_flags = in.flags;
        r.ifa.ifa_addr = fill(r.addr, in.addr);
        r.ifa.ifa_netmask = fill(r.mask, in.mask);
        link_last();
    }

    void link_last()
    {
        if (records_.size() > 1)
            records_[records_.size() - 2].ifa.ifa_next = &records_.back().ifa;
    }

    std::deque<record> records_; // a deque keeps addresses as it grows
};

struct list_case {
    const char *desc;
    std::vector<rec> recs;
    int want;
    const char *text; // null: the argument must stay untouched
};

void expect_result(const ifaddrs *list, int want, const char *text)
{
    char *out = POISON;
    EXPECT_EQ(vesk::netif::get_net_ifs(list, &out), want);
    if (text == nullptr) {
        EXPECT_EQ(out, POISON);
        return;
    }
    ASSERT_NE(out, POISON);
    EXPECT_STREQ(out, text);
    std::free(out);
}

TEST(NetifList, CountsQualifyingRecordsAndListsUsableOnes)
{
    const std::string widest_addr = "2001:db8:ffff:ffff:ffff:ffff:ffff:fff1";
    const std::string widest_mask = "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff";
    const std::string widest = widest_addr + "/" + widest_mask;
    const std::string three_widest = widest + " " + widest + " " + widest;
    const list_case cases[] = {
        {"empty list", {}, 0, nullptr},
        {"nothing qualifies: loopback, down, no netmask, no address",
         {{"lo", UP | IFF_LOOPBACK, "127.0.0.1", "255.0.0.0"},
          {"lo", UP | IFF_LOOPBACK, "::1", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
          {"eth0", IFF_RUNNING, "192.0.2.1", "255.255.255.0"},
          {"eth0", 0, "2001:db8::1", "ffff:ffff:ffff:ffff::"},
          {"eth1", UP, "192.0.2.2", nullptr},
          {"eth2", UP, nullptr, "255.255.255.0"}},
         0,
         nullptr},
        {"one IPv4 address, no leading space",
         {{"lo", UP | IFF_LOOPBACK, "127.0.0.1", "255.0.0.0"},
          {"eth0", UP, "192.0.2.1", "255.255.255.0"}},
         1,
         "192.0.2.1/255.255.255.0"},
        {"0.0.0.0 alone is counted but not listed",
         {{"eth0", UP, "0.0.0.0", "255.255.255.0"}},
         1,
         ""},
        {"unspecified addresses count, the rest keep their order and spacing",
         {{"eth0", UP, "255.255.255.255", "255.255.255.255"},
          {"eth0", UP, "192.0.2.1", "255.255.255.0"},
          {"eth1", UP, "::", "ffff:ffff:ffff:ffff::"},
          {"eth1", UP, "2001:db8::1", "ffff:ffff:ffff:ffff::"},
          {"eth0", IFF_UP, "198.51.100.9", "255.255.255.128"},
          {"eth0", UP, "0.0.0.0", "255.0.0.0"}},
         6,
         "192.0.2.1/255.255.255.0 2001:db8::1/ffff:ffff:ffff:ffff:: "
         "198.51.100.9/255.255.255.128"},
        {"IPv6 texts are compressed, masks included",
         {{"eth0", UP, "2001:db8:0:0:1:0:0:1", "ffff:ffff:ffff:0:0:0:0:0"},
          {"eth0", UP, "2001:0db8::0001", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
          {"eth0", UP, "::ffff:198.51.100.1", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ff00"}},
         3,
         "2001:db8::1:0:0:1/ffff:ffff:ffff:: "
         "2001:db8::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff "
         "::ffff:198.51.100.1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ff00"},
        {"the widest texts fit the buffer",
         {{"eth0", UP, widest_addr.c_str(), widest_mask.c_str()},
          {"eth0", UP, widest_addr.c_str(), widest_mask.c_str()},
          {"eth0", UP, widest_addr.c_str(), widest_mask.c_str()}},
         3,
         three_widest.c_str()},
    };
    for (const list_case &c : cases) {
        SCOPED_TRACE(c.desc);
        record_list list(c.recs);
        expect_result(list.head(), c.want, c.text);
    }
}

// Socket addresses stored only as aligned as struct sockaddr needs (2 bytes,
// where sockaddr_in and sockaddr_in6 want 4) and only as large as their
// family's structure, as a C library may pack them.  Reading an address
// through a pointer to the family's structure would then be a misaligned
// access, which 32-bit Arm does not forgive for every load; the texts must
// come out right all the same.
TEST(NetifList, AddressesStoredWithTheLeastAlignment)
{
    struct packed_rec {
        const char *addr;
        const char *mask;
    };
    const packed_rec recs[] = {
        {"2001:db8:ffff:ffff:ffff:ffff:ffff:fff1", "ffff:ffff:ffff:ffff::"},
        {"192.0.2.1", "255.255.255.0"},
        {"::ffff:198.51.100.1", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ff00"},
    };
    // Each in a block of its own, 2 bytes in: a read past its end is caught
    // by AddressSanitizer.
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    auto place = [&](const char *text) {
        sockaddr_storage ss{};
        size_t size = sizeof(sockaddr_in);
        if (std::strchr(text, ':') != nullptr) {
            auto *sin6 = reinterpret_cast<sockaddr_in6 *>(&ss);
            sin6->sin6_family = AF_INET6;
            EXPECT_EQ(inet_pton(AF_INET6, text, &sin6->sin6_addr), 1) << text;
            size = sizeof(sockaddr_in6);
        } else {
            auto *sin = reinterpret_cast<sockaddr_in *>(&ss);
            sin->sin_family = AF_INET;
            EXPECT_EQ(inet_pton(AF_INET, text, &sin->sin_addr), 1) << text;
        }
        unsigned char *at = blocks.emplace_back(new unsigned char[size + 2]).get() + 2;
        std::memcpy(at, &ss, size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % 4, 2u);
        return reinterpret_cast<sockaddr *>(at);
    };
    std::vector<ifaddrs> list(std::size(recs));
    char name[] = "eth0";
    for (size_t i = 0; i < std::size(recs); i++) {
        list[i].ifa_name = name;
        list[i].ifa_flags = UP;
        list[i].ifa_addr = place(recs[i].addr);
        list[i].ifa_netmask = place(recs[i].mask);
        list[i].ifa_next = i + 1 < list.size() ? &list[i + 1] : nullptr;
    }
    expect_result(list.data(), 3,
                  "2001:db8:ffff:ffff:ffff:ffff:ffff:fff1/ffff:ffff:ffff:ffff:: "
                  "192.0.2.1/255.255.255.0 "
                  "::ffff:198.51.100.1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ff00");
}

TEST(NetifList, RecordsOfOtherFamiliesAreNotCounted)
{
    // A real list starts with one link-layer record per interface, with an
    // address and no netmask; give one a netmask too, to show that the
    // family alone keeps it out.
    record_list list({{"eth0", UP, "192.0.2.1", "255.255.255.0"}});
    list.add_other_family("eth0", AF_PACKET);
    list.add_other_family("eth0", AF_UNIX);
    expect_result(list.head(), 1, "192.0.2.1/255.255.255.0");
}

// Debug output: one debug file per settings text in a fresh directory,
// registered for the life of the fixture.
class NetifDebug : public testing::Test {
  protected:
    // Registers one debug file per settings text, named after it.
    void start(std::initializer_list<const char *> settings)
    {
        std::vector<vesk::test::debug_files::file> files;
        for (const char *text : settings)
            files.push_back({dir_ / text, text});
        logs_.emplace("netif_test", std::move(files), true);
        ASSERT_TRUE(logs_->registered());
    }

    // The messages of the debug file for settings, without the time, the
    // program name and the process id.
    std::vector<std::string> messages(const char *settings) const
    {
        std::vector<std::string> lines;
        FILE *f = std::fopen((dir_ / settings).c_str(), "r");
        if (f == nullptr)
            return lines;
        char buf[1024];
        while (std::fgets(buf, sizeof buf, f) != nullptr) {
            std::string line(buf);
            const size_t start = line.find("] ");
            lines.push_back(line.substr(start == std::string::npos ? 0 : start + 2));
        }
        std::fclose(f);
        return lines;
    }

  private:
    vesk::test::scratch_dir dir_;
    // After dir_, so that the files are deregistered before it goes.
    std::optional<vesk::test::debug_files> logs_;
};

TEST_F(NetifDebug, PassedOverAddressesAreLoggedAtErrWithTheirInterface)
{
    ASSERT_NO_FATAL_FAILURE(start({"netif@err", "netif@crit", "util@debug"}));
    record_list list({{"eth0", UP, "255.255.255.255", "255.255.255.255"},
                      {"eth1", UP, "::", "ffff:ffff:ffff:ffff::"},
                      {"eth2", UP, "0.0.0.0", "255.255.255.0"},
                      {"eth3", UP, "192.0.2.1", "255.255.255.0"}});
    expect_result(list.head(), 4, "192.0.2.1/255.255.255.0");

    const char *const want[] = {
        R"(ignoring unspecified AF_INET addr for eth0 @ \w+\(\) :\d+\n)",
        R"(ignoring unspecified AF_INET6 addr for eth1 @ \w+\(\) :\d+\n)",
        R"(ignoring unspecified AF_INET addr for eth2 @ \w+\(\) :\d+\n)",
    };
    const std::vector<std::string> got = messages("netif@err");
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_TRUE(std::regex_match(got[i], std::regex(want[i]))) << got[i];
    EXPECT_TRUE(messages("netif@crit").empty());
    EXPECT_TRUE(messages("util@debug").empty());
}

TEST_F(NetifDebug, EntryAndReturnAreTracedUnderNetif)
{
    ASSERT_NO_FATAL_FAILURE(start({"netif@trace"}));
    char *out = POISON;
    const int n = get_net_ifs(&out);
    if (n > 0)
        std::free(out);

    const std::vector<std::string> got = messages("netif@trace");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(std::regex_match(got[0], std::regex(R"(-> get_net_ifs @ :\d+\n)"))) << got[0];
    EXPECT_TRUE(std::regex_match(
        got[1], std::regex(R"(<- get_net_ifs @ :\d+ := )" + std::to_string(n) + "\n")))
        << got[1];
}

// Failure of the platform's list.

TEST(NetifFunction, FailsWhenTheInterfaceListCannotBeHad)
{
    // With every descriptor in use, the list's netlink socket cannot be
    // opened.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowest_free = dup(0);
    ASSERT_NE(lowest_free, -1);
    close(lowest_free);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(lowest_free);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);

    char *out = POISON;
    errno = 0;
    const int got = get_net_ifs(&out);
    const int got_errno = errno;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_EQ(got, -1);
    EXPECT_EQ(got_errno, EMFILE) << std::strerror(got_errno);
    EXPECT_EQ(out, POISON);
}

// Real interfaces in private network namespaces.

// Runs a shell command; returns its exit status, or -1.
int shell(const std::string &cmd)
{
    const int status = std::system(cmd.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a shell command and returns its standard output.
std::string shell_output(const std::string &cmd)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// Puts the test's thread into a fresh network namespace and brings it back
// to its own on destruction.  The namespace has no name, so it and every
// interface in it vanish once the thread and the commands it started have
// left it, however the test ends.
class private_netns {
  public:
    private_netns() = default;
    private_netns(const private_netns &) = delete;
    private_netns &operator=(const private_netns &) = delete;

    // Enters the namespace; on failure returns why it cannot be had.
    std::string enter()
    {
        const int home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (home == -1)
            return std::string("cannot open this thread's network namespace: ") +
                   std::strerror(errno);
        if (unshare(CLONE_NEWNET) == -1) {
            std::string why = std::string("network namespaces are not permitted here (unshare: ") +
                              std::strerror(errno) + ")";
            close(home);
            return why;
        }
        home_ = home;
        return {};
    }

    ~private_netns()
    {
        if (home_ == -1)
            return;
        if (setns(home_, CLONE_NEWNET) == -1)
            ADD_FAILURE() << "cannot return to the original network namespace: "
                          << std::strerror(errno);
        close(home_);
    }

  private:
    int home_ = -1;
};

// Each test starts in a private namespace with loopback up and two veth
// pairs, va-vb and vc-vd, all down and without addresses.  addrgenmode none
// is set before any link comes up, so no link-local address appears, and
// only documentation addresses are used.  vb and vd stay down, so va and vc
// have no carrier and nothing is sent.
class NetifNamespace : public testing::Test {
  protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to make a network namespace";
        if (shell("ip -V >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "iproute2's ip command is not installed";
        const std::string why = netns_.enter();
        if (!why.empty())
            GTEST_SKIP() << why;
        if (shell("ip link add va type veth peer name vb 2>/dev/null") != 0)
            GTEST_SKIP() << "cannot create veth interfaces in a network namespace";
        ip("link add vc type veth peer name vd");
        for (const char *link : {"va", "vb", "vc", "vd"})
            ip(std::string("link set ") + link + " addrgenmode none");
        ip("link set lo up");
    }

    static void ip(const std::string &args) { ASSERT_EQ(shell("ip " + args), 0) << "ip " << args; }

    // The "addr/mask" entries the kernel lists for the up, non-loopback
    // interfaces, as ip shows them.  Interface address lists come per
    // family, IPv4 then IPv6, each in the kernel's order; ip keeps that
    // order within a family.
    static std::vector<std::string> kernel_entries()
    {
        std::vector<std::string> entries;
        for (const char *family : {"-4", "-6"}) {
            std::istringstream lines(
                shell_output(std::string("ip -o ") + family + " addr show up"));
            std::string line;
            // Sample: "3: va    inet 192.0.2.1/24 scope global va\ ..."
            while (std::getline(lines, line)) {
                std::istringstream words(line);
                std::string index, name, kind, cidr;
                words >> index >> name >> kind >> cidr;
                if (name == "lo")
                    continue;
                entries.push_back(with_mask(kind == "inet6" ? AF_INET6 : AF_INET, cidr));
            }
        }
        return entries;
    }

    // "192.0.2.1/24" as "192.0.2.1/255.255.255.0" (inet_ntop's form).
    static std::string with_mask(int family, const std::string &cidr)
    {
        const size_t slash = cidr.find('/');
        const int prefix = std::atoi(cidr.c_str() + slash + 1);
        unsigned char mask[16] = {};
        for (int bit = 0; bit < prefix; bit++)
            mask[bit / 8] |= static_cast<unsigned char>(0x80 >> (bit % 8));
        char text[INET6_ADDRSTRLEN];
        if (inet_ntop(family, mask, text, sizeof text) == nullptr)
            return "<bad mask " + cidr + ">";
        return cidr.substr(0, slash) + "/" + text;
    }

    static std::string joined(const std::vector<std::string> &entries)
    {
        std::string text;
        for (const std::string &e : entries)
            text += (text.empty() ? "" : " ") + e;
        return text;
    }

    // Calls get_net_ifs and checks its count and text.
    static void expect_list(int want, const std::string &text)
    {
        char *out = POISON;
        EXPECT_EQ(get_net_ifs(&out), want);
        if (want <= 0) {
            EXPECT_EQ(out, POISON);
            return;
        }
        ASSERT_NE(out, POISON);
        EXPECT_EQ(out, text);
        std::free(out);
    }

    // Runs verify_ifaddrs and checks its one line and status.
    static void expect_program(const std::string &line)
    {
        // Started from this thread, the program runs in its namespace.
        const vesk::test::program_result r =
            vesk::test::run_program(VERIFY_IFADDRS, {VERIFY_IFADDRS});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "verify_ifaddrs: " + line + "\n");
    }

  private:
    private_netns netns_;
};

TEST_F(NetifNamespace, LoopbackOnlyGivesNoInterfaces)
{
    // Loopback is up with 127.0.0.1 and ::1; the down veth links have an
    // address each and must not count either.
    ip("addr add 192.0.2.1/24 dev vb");
    ip("addr add 2001:db8::1/64 dev vd nodad");
    expect_list(0, "");
    expect_program("OK: (0 interfaces)");
}

TEST_F(NetifNamespace, OneIPv4AddressIsSingular)
{
    ip("addr add 192.0.2.1/24 dev va");
    ip("link set va up");
    expect_list(1, "192.0.2.1/255.255.255.0");
    expect_program("OK: (1 interface, 192.0.2.1/255.255.255.0)");
}

TEST_F(NetifNamespace, SeveralAddressesInTheKernelsOrder)
{
    // Added in an order that the kernel does not keep: a second address in
    // a subnet becomes secondary and goes after the primaries, and IPv6
    // addresses are not listed in the order they came.
    ip("addr add 192.0.2.1/24 dev va");
    ip("addr add 198.51.100.7/25 dev vc");
    ip("addr add 192.0.2.9/24 dev va");
    ip("addr add 198.51.100.200/32 dev va");
    ip("addr add 2001:db8::1/64 dev va nodad");
    ip("addr add 2001:db8:1::5/48 dev vc nodad");
    ip("addr add 2001:db8:2::1/128 dev va nodad");
    ip("addr add 198.51.100.77/24 dev vb");
    ip("addr add 2001:db8:9::1/64 dev vb nodad");
    ip("link set va up");
    ip("link set vc up");

    const std::vector<std::string> entries = kernel_entries();
    ASSERT_EQ(entries.size(), 7u) << joined(entries);
    const std::string text = joined(entries);
    // The masks in the compressed form, whatever the order; vb is down.
    for (const char *entry : {"2001:db8::1/ffff:ffff:ffff:ffff::", "2001:db8:1::5/ffff:ffff:ffff::",
                              "2001:db8:2::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
                              "198.51.100.7/255.255.255.128", "198.51.100.200/255.255.255.255"})
        EXPECT_NE(text.find(entry), std::string::npos) << entry << " in " << text;
    EXPECT_EQ(text.find("198.51.100.77"), std::string::npos) << text;
    EXPECT_EQ(text.find("2001:db8:9::"), std::string::npos) << text;

    expect_list(7, text);
    expect_program("OK: (7 interfaces, " + text + ")");
}

// Reads a configuration file holding text; returns the reader's result.
int read_conf(const std::string &text)
{
    const vesk::test::scratch_dir dir;
    return vesk_conf_read_v1(dir.write("vesk.conf", text).c_str(), CONF_TYPE_SET);
}

TEST_F(NetifNamespace, ProbeInterfacesFalseSkipsTheInterfaces)
{
    ip("addr add 192.0.2.1/24 dev va");
    ip("link set va up");

    ASSERT_EQ(read_conf("Set probe_interfaces false\n"), 1);
    EXPECT_FALSE(vesk_conf_probe_interfaces());
    expect_list(0, "");

    // The same interface is listed again once the setting is back on, so
    // the 0 above came from the setting.
    ASSERT_EQ(read_conf("Set probe_interfaces true\n"), 1);
    EXPECT_TRUE(vesk_conf_probe_interfaces());
    expect_list(1, "192.0.2.1/255.255.255.0");
}

} // namespace
