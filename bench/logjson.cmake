# SPDX-License-Identifier: MIT
# verify_logjson on large generated I/O-log files, whole program, beside a
# peer built on RapidJSON when its headers are installed (Debian:
# rapidjson-dev).  The generated files live in the build tree.
set(LOGJSON_BENCH_DIR ${CMAKE_CURRENT_BINARY_DIR}/logjson_data)

add_executable(logjson_gen logjson_gen.cpp)
add_executable(logjson_floor logjson_floor.cpp)

vesk_add_bench(logjson_bench vesk::iolog vesk::util)
target_compile_definitions(logjson_bench PRIVATE
  LOGJSON_BENCH_DIR="${LOGJSON_BENCH_DIR}"
  VERIFY_LOGJSON="$<TARGET_FILE:verify_logjson>"
  LOGJSON_FLOOR="$<TARGET_FILE:logjson_floor>")
add_dependencies(logjson_bench verify_logjson logjson_floor)

find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h)
if(RAPIDJSON_INCLUDE_DIR)
  add_executable(logjson_peer logjson_peer.cpp)
  target_include_directories(logjson_peer PRIVATE ${RAPIDJSON_INCLUDE_DIR})
  target_compile_definitions(logjson_bench PRIVATE
    LOGJSON_PEER="$<TARGET_FILE:logjson_peer>")
  add_dependencies(logjson_bench logjson_peer)
else()
  message(STATUS "RapidJSON not found (Debian: rapidjson-dev): the verify_logjson peer is not built")
endif()
