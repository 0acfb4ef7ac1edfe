# SPDX-License-Identifier: MIT
# Checks a source archive the way a packager uses it: made again from the
# same commit, it must be the same byte for byte; its changelog must date
# its version; unpacked into a tree that cannot be written, it must
# configure and build outside that tree, pass its tests, and install with
# DESTDIR exactly the files its own list (tests/install/installed_files.cmake)
# names.
#
#   cmake -D SOURCE_DIR=<checkout> -D ARCHIVE=<vesk-x.y.z.tar.gz>
#         -D VERSION=<x.y.z> -D WORK_DIR=<scratch dir> [-D GENERATOR=<gen>]
#         -P distcheck.cmake
#
# As root the tree is also mounted read-only in a mount namespace of its
# own, since root writes through file modes.
cmake_minimum_required(VERSION 3.25)
foreach(var SOURCE_DIR ARCHIVE VERSION WORK_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "distcheck: ${var} is not set")
  endif()
endforeach()
if(NOT GENERATOR)
  set(GENERATOR Ninja)
endif()

# run(<command...>): runs it, stops on failure.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "distcheck: failed (${rc}): ${ARGN}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# The same commit gives the same archive.
run(${CMAKE_COMMAND} -D SOURCE_DIR=${SOURCE_DIR} -D VERSION=${VERSION}
    -D OUT_DIR=${WORK_DIR}/again -P ${CMAKE_CURRENT_LIST_DIR}/archive.cmake)
get_filename_component(archive_name ${ARCHIVE} NAME)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${ARCHIVE} ${WORK_DIR}/again/${archive_name}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "distcheck: the archive made again from the same commit differs")
endif()
message(STATUS "distcheck: made again, the archive is the same")

# Unpacked, its tree made read-only.
run(${CMAKE_COMMAND} -E chdir ${WORK_DIR} ${CMAKE_COMMAND} -E tar xzf ${ARCHIVE})
set(src ${WORK_DIR}/vesk-${VERSION})
if(NOT EXISTS ${src}/CMakeLists.txt)
  message(FATAL_ERROR "distcheck: the archive does not unpack into vesk-${VERSION}/")
endif()
run(chmod -R a-w ${src})

# A release says what it holds: its changelog has a dated section for its
# version.
file(STRINGS ${src}/CHANGELOG.md release_heading
     REGEX "^## ${VERSION} \\([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\\)$")
if(NOT release_heading)
  message(FATAL_ERROR "distcheck: CHANGELOG.md has no dated section for ${VERSION} "
                      "(\"## ${VERSION} (YYYY-MM-DD)\")")
endif()

# Configured, built, tested and installed the way a packager does (the
# distribution's own flags, no warnings as errors, tests on), by a script
# that runs in the namespace where there is one.
set(build ${WORK_DIR}/build)
set(stage ${WORK_DIR}/stage)
file(WRITE ${WORK_DIR}/steps.sh
  "set -e\n"
  "if touch '${src}/.distcheck-write' 2>/dev/null; then\n"
  "  echo 'distcheck: the unpacked tree can be written' >&2; exit 1\n"
  "fi\n"
  "'${CMAKE_COMMAND}' -S '${src}' -B '${build}' -G '${GENERATOR}' "
  "-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DVESK_BUILD_TESTS=ON\n"
  "'${CMAKE_COMMAND}' --build '${build}'\n"
  "'${CMAKE_CTEST_COMMAND}' --test-dir '${build}' --output-on-failure --no-tests=error -j2\n"
  "DESTDIR='${stage}' '${CMAKE_COMMAND}' --install '${build}'\n")
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(in_namespace FALSE)
if(uid STREQUAL "0")
  execute_process(COMMAND unshare --mount true RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    set(in_namespace TRUE)
  else()
    message(WARNING "distcheck: as root without a mount namespace, the tree's file modes "
                    "do not keep the build from writing into it")
  endif()
endif()
if(in_namespace)
  run(unshare --mount sh -c
      "mount --bind '${src}' '${src}' && mount -o remount,bind,ro '${src}' && sh '${WORK_DIR}/steps.sh'")
else()
  run(sh ${WORK_DIR}/steps.sh)
endif()

# What was installed, against the list the release carries.
include(${src}/tests/install/installed_files.cmake)
# -LA: GNUInstallDirs marks its folders advanced, which -L leaves out.
execute_process(COMMAND ${CMAKE_COMMAND} -LA -N ${build} OUTPUT_VARIABLE cache)
if(NOT cache MATCHES "CMAKE_INSTALL_LIBDIR:PATH=([^\n]+)")
  message(FATAL_ERROR "distcheck: no CMAKE_INSTALL_LIBDIR in the cache of ${build}")
endif()
vesk_installed_files(expected SOURCE_DIR ${src} LIBDIR ${CMAKE_MATCH_1}
                     BUILD_TYPE RelWithDebInfo)
list(TRANSFORM expected PREPEND "usr/")
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${stage} ${stage}/*)
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${installed})
  set(extra ${installed})
  list(REMOVE_ITEM extra ${expected})
  list(JOIN missing "\n  " missing)
  list(JOIN extra "\n  " extra)
  message(FATAL_ERROR "distcheck: the install differs from the list:\n"
                      "missing:\n  ${missing}\nnot listed:\n  ${extra}")
endif()
list(LENGTH installed n)
message(STATUS "distcheck: ${archive_name} is good: built out of a read-only tree, tested, "
               "${n} files installed as listed")
