vesk_add_check(verify_ifaddrs LIBS vesk::netif vesk::util)
