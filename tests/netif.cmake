vesk_add_test(netif_test vesk::netif vesk::util)
# The program tests run the built verify_ifaddrs inside the namespaces the
# tests make.
add_dependencies(netif_test verify_ifaddrs)
target_compile_definitions(netif_test PRIVATE
  VERIFY_IFADDRS_PATH="$<TARGET_FILE:verify_ifaddrs>")
