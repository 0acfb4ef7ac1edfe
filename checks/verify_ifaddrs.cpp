// SPDX-License-Identifier: MIT
// Lists the host's usable addresses and netmasks as the library formats
// them, in one warning line; the status is 1 when the list cannot be had.
#include <cstdlib>

#include <vesk/messages.h>
#include <vesk/netif.h>

#include "check_program.hpp"

int main(int argc, char *argv[])
{
    vesk::checks::start_check_program(argc, argv, "verify_ifaddrs");

    char *addrinfo = nullptr;
    const int count = get_net_ifs(&addrinfo);
    if (count == -1) {
        vesk_warn_v1("unable to get network interfaces");
        return 1;
    }
    if (count == 0) {
        vesk_warnx_v1("OK: (0 interfaces)");
        return 0;
    }
    vesk_warnx_v1("OK: (%d interface%s, %s)", count, count > 1 ? "s" : "", addrinfo);
    std::free(addrinfo);
    return 0;
}
