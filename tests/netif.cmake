vesk_add_test(netif_test vesk::netif vesk::util)
# The program tests run the built verify_ifaddrs inside the namespaces the
# tests make; in a cross build it runs under the same emulator as the tests.
add_dependencies(netif_test verify_ifaddrs)
set(verify_ifaddrs_argv "")
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND verify_ifaddrs_argv "\"${word}\", ")
  endforeach()
endif()
string(APPEND verify_ifaddrs_argv "\"$<TARGET_FILE:verify_ifaddrs>\"")
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/netif_test_argv.h
  CONTENT "// Generated: the command that runs verify_ifaddrs.\n#define VERIFY_IFADDRS_ARGV ${verify_ifaddrs_argv}\n")
target_include_directories(netif_test PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
