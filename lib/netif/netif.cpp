// SPDX-License-Identifier: MIT
// Address/netmask list of the up, non-loopback network interfaces, as one
// text of "addr/mask" entries.
#include <arpa/inet.h>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <vesk/conf.h>
#include <vesk/debug.h>
#include <vesk/messages.h>
#include <vesk/netif.h>
#include <vesk/util.h>

#include "netif/netif.hpp"
#include "util/trace.hpp"

#define VESK_DEBUG_SUBSYS VESK_DEBUG_NETIF

namespace {

// The longest IPv6 text inet_ntop can write, plus its NUL.
constexpr size_t ADDR_TEXT_SIZE = INET6_ADDRSTRLEN;
// Room for one entry: a separator, the address, "/" and the mask come to at
// most 1 + 45 + 1 + 45 = 92 bytes, so count entries and the final NUL fit
// in count * 92 bytes.
constexpr size_t ENTRY_SIZE = 2 * ADDR_TEXT_SIZE;

constexpr unsigned ERR_LEVEL = VESK_DEBUG_ERROR | VESK_DEBUG_LINENO | VESK_DEBUG_NETIF;

using addr_text = char[ADDR_TEXT_SIZE];

struct ifaddrs_freer {
    void operator()(ifaddrs *list) const noexcept { freeifaddrs(list); }
};

bool qualifies(const ifaddrs &ifa)
{
    if (ifa.ifa_addr == nullptr || ifa.ifa_netmask == nullptr)
        return false;
    if ((ifa.ifa_flags & IFF_UP) == 0 || (ifa.ifa_flags & IFF_LOOPBACK) != 0)
        return false;
    return ifa.ifa_addr->sa_family == AF_INET || ifa.ifa_addr->sa_family == AF_INET6;
}

// Copies the address field found offset bytes into a socket address.  Only
// the address bytes are read, and by copy, so a record whose storage is no
// larger or better aligned than its family needs is read safely.
template <typename Addr> Addr address_at(const sockaddr *sa, size_t offset)
{
    Addr addr;
    std::memcpy(&addr, reinterpret_cast<const char *>(sa) + offset, sizeof addr);
    return addr;
}

// Writes the texts of an IPv4 record; false, after a debug message, when
// the record is to be passed over.
bool ipv4_texts(const ifaddrs &ifa, addr_text &addr, addr_text &mask)
{
    const auto sin = address_at<in_addr>(ifa.ifa_addr, offsetof(sockaddr_in, sin_addr));
    if (sin.s_addr == htonl(INADDR_ANY) || sin.s_addr == htonl(INADDR_BROADCAST)) {
        vesk_debug_printf2_v1(__func__, "", __LINE__, ERR_LEVEL,
                              "ignoring unspecified AF_INET addr for %s", ifa.ifa_name);
        return false;
    }
    if (inet_ntop(AF_INET, &sin, addr, sizeof addr) == nullptr) {
        vesk_debug_printf2_v1(__func__, "", __LINE__, ERR_LEVEL, "ignoring bad AF_INET addr for %s",
                              ifa.ifa_name);
        return false;
    }
    const auto msk = address_at<in_addr>(ifa.ifa_netmask, offsetof(sockaddr_in, sin_addr));
    if (inet_ntop(AF_INET, &msk, mask, sizeof mask) == nullptr) {
        vesk_debug_printf2_v1(__func__, "", __LINE__, ERR_LEVEL, "ignoring bad AF_INET mask for %s",
                              ifa.ifa_name);
        return false;
    }
    return true;
}

// As ipv4_texts for an IPv6 record.
bool ipv6_texts(const ifaddrs &ifa, addr_text &addr, addr_text &mask)
{
    const auto sin6 = address_at<in6_addr>(ifa.ifa_addr, offsetof(sockaddr_in6, sin6_addr));
    if (IN6_IS_ADDR_UNSPECIFIED(&sin6)) {
        vesk_debug_printf2_v1(__func__, "", __LINE__, ERR_LEVEL,
                              "ignoring unspecified AF_INET6 addr for %s", ifa.ifa_name);
        return false;
    }
    if (inet_ntop(AF_INET6, &sin6, addr, sizeof addr) == nullptr) {
        vesk_debug_printf2_v1(__func__, "", __LINE__, ERR_LEVEL,
                              "ignoring bad AF_INET6 addr for %s", ifa.ifa_name);
        return false;
    }
    const auto msk = address_at<in6_addr>(ifa.ifa_netmask, offsetof(sockaddr_in6, sin6_addr));
    if (inet_ntop(AF_INET6, &msk, mask, sizeof mask) == nullptr) {
        vesk_debug_printf2_v1(__func__, "", __LINE__, ERR_LEVEL,
                              "ignoring bad AF_INET6 mask for %s", ifa.ifa_name);
        return false;
    }
    return true;
}

} // namespace

namespace vesk::netif {

int get_net_ifs(const ifaddrs *list, char **addrinfo) noexcept
{
    // Counted before any conversion: records passed over below still count.
    int count = 0;
    for (const ifaddrs *ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
        if (qualifies(*ifa))
            count++;
    }
    if (count == 0)
        return 0;

    auto *result = static_cast<char *>(vesk_reallocarray_v1(nullptr, size_t(count), ENTRY_SIZE));
    if (result == nullptr) {
        vesk_debug_printf2_v1(__func__, "", __LINE__, ERR_LEVEL, "unable to allocate memory");
        return -1;
    }
    result[0] = '\0';
    char *end = result;
    size_t left = size_t(count) * ENTRY_SIZE;
    for (const ifaddrs *ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
        if (!qualifies(*ifa))
            continue;
        addr_text addr, mask;
        const bool ok = ifa->ifa_addr->sa_family == AF_INET ? ipv4_texts(*ifa, addr, mask)
                                                            : ipv6_texts(*ifa, addr, mask);
        if (!ok)
            continue;
        const int len = std::snprintf(end, left, "%s%s/%s", end == result ? "" : " ", addr, mask);
        if (len < 0 || size_t(len) >= left) {
            vesk_warnx(vesk_warn_lookup_v1("vesk", "internal error, %s overflow"), "get_net_ifs");
            std::free(result);
            return -1;
        }
        end += len;
        left -= size_t(len);
    }
    *addrinfo = result;
    return count;
}

} // namespace vesk::netif

extern "C" int get_net_ifs(char **addrinfo) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_NETIF);
    if (!vesk_conf_probe_interfaces())
        return tr.ret_int(0);
    ifaddrs *raw = nullptr;
    if (getifaddrs(&raw) == -1)
        return tr.ret_int(-1);
    std::unique_ptr<ifaddrs, ifaddrs_freer> list(raw);
    const int count = vesk::netif::get_net_ifs(list.get(), addrinfo);
    list.reset();
    return tr.ret_int(count);
}
