# SPDX-License-Identifier: MIT
# Driver for the PIE test: configures the project (and builds nothing) with
# a query for CMake's file API, and checks in the reply that every program
# is linked with -pie: asked for, not left to whether the compiler makes
# position-independent executables by default (Debian's gcc and clang do,
# so the programs alone would not show it).  The file API's link command
# fragments are what the generator writes on the link lines.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(build ${WORK_DIR}/build)
file(WRITE ${build}/.cmake/api/v1/query/client-vesk-test/codemodel-v2 "")
set(cross_args "")
if(TOOLCHAIN_FILE)
  set(cross_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR} -C ${WORK_DIR}/compilers.cmake
    ${cross_args} -DBUILD_TESTING=OFF -DVESK_BUILD_TESTS=OFF)

file(GLOB index ${build}/.cmake/api/v1/reply/index-*.json)
if(NOT index)
  message(FATAL_ERROR "CMake wrote no file API reply in ${build}")
endif()
file(GLOB targets ${build}/.cmake/api/v1/reply/target-*.json)
set(programs "")
foreach(reply IN LISTS targets)
  file(READ ${reply} json)
  string(JSON type GET "${json}" type)
  if(NOT type STREQUAL "EXECUTABLE")
    continue()
  endif()
  string(JSON name GET "${json}" name)
  string(JSON count LENGTH "${json}" link commandFragments)
  set(link_flags "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON role GET "${json}" link commandFragments ${i} role)
    if(role STREQUAL "flags")
      string(JSON fragment GET "${json}" link commandFragments ${i} fragment)
      string(APPEND link_flags " ${fragment}")
    endif()
  endforeach()
  if(NOT link_flags MATCHES "(^| )-pie( |$)")
    message(FATAL_ERROR "${name} is linked without -pie; its link flags:${link_flags}")
  endif()
  list(APPEND programs ${name})
endforeach()
# The five programs at least: a reply without them checked nothing.
foreach(program verify_logjson verify_execblock verify_ttypath verify_ifaddrs verify_hexpair)
  if(NOT program IN_LIST programs)
    message(FATAL_ERROR "no link of ${program} in the file API reply (programs: ${programs})")
  endif()
endforeach()
message("linked with -pie: ${programs}")
