# SPDX-License-Identifier: MIT
# Checks the source archive of the commit checked out, as the dist target
# made it in DIST_DIR (archive.cmake, which names it), the way a packager
# uses it: made again from the same commit, it must be the same byte for
# byte; its changelog must date its version; unpacked into a tree that
# cannot be written, it must configure and build outside that tree, pass
# its tests, and install with DESTDIR exactly the files its own list
# (tests/install/installed_files.cmake) names.
#
#   cmake -D SOURCE_DIR=<checkout> -D DIST_DIR=<dir> -D VERSION=<x.y.z>
#         -D WORK_DIR=<scratch dir> [-D GENERATOR=<gen>] -P distcheck.cmake
#
# The tree is read-only by its file modes only while the steps run: they
# are made writable again on every way out (success, failure, or a
# hangup, interrupt or termination signal), so that the build folder can
# be removed; a tree left read-only by a run that was killed outright is
# made writable by the next run before it starts afresh.  As root the tree
# is also mounted read-only in a mount namespace of its own, since root
# writes through file modes.
cmake_minimum_required(VERSION 3.25)
foreach(var SOURCE_DIR DIST_DIR VERSION WORK_DIR)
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

if(EXISTS ${WORK_DIR})
  run(chmod -R u+w ${WORK_DIR})
endif()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# The same commit gives the same archive, under the same name.
run(${CMAKE_COMMAND} -D SOURCE_DIR=${SOURCE_DIR} -D VERSION=${VERSION}
    -D OUT_DIR=${WORK_DIR}/again -P ${CMAKE_CURRENT_LIST_DIR}/archive.cmake)
file(GLOB again RELATIVE ${WORK_DIR}/again ${WORK_DIR}/again/*.tar.gz)
if(NOT again MATCHES "^(vesk-[^;/]+)\\.tar\\.gz$")
  message(FATAL_ERROR "distcheck: archive.cmake made not one archive but: ${again}")
endif()
set(name ${CMAKE_MATCH_1})
set(archive ${DIST_DIR}/${name}.tar.gz)
if(NOT EXISTS ${archive})
  message(FATAL_ERROR "distcheck: ${DIST_DIR} holds no ${name}.tar.gz, the archive of the "
                      "commit checked out: make it first (the dist target)")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${archive} ${WORK_DIR}/again/${name}.tar.gz
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "distcheck: the archive made again from the same commit differs")
endif()
message(STATUS "distcheck: made again, ${name}.tar.gz is the same")

run(${CMAKE_COMMAND} -E chdir ${WORK_DIR} ${CMAKE_COMMAND} -E tar xzf ${archive})
set(src ${WORK_DIR}/${name})
if(NOT EXISTS ${src}/CMakeLists.txt)
  message(FATAL_ERROR "distcheck: the archive does not unpack into ${name}/")
endif()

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
  string(CONCAT steps "unshare --mount sh -c \"mount --bind '${src}' '${src}' && "
         "mount -o remount,bind,ro '${src}' && sh '${WORK_DIR}/steps.sh'\"")
else()
  set(steps "sh '${WORK_DIR}/steps.sh'")
endif()
# The tree is read-only while the steps run, and writable again however
# they end.  A signal ends the shell through exit, which runs the EXIT
# trap; the steps' own processes get the same signal from the terminal or
# whoever sent it to the process group.
file(WRITE ${WORK_DIR}/read_only.sh
  "restore() { chmod -R u+w '${src}'; }\n"
  "trap restore EXIT\n"
  "trap 'exit 129' HUP\n"
  "trap 'exit 130' INT\n"
  "trap 'exit 143' TERM\n"
  "chmod -R a-w '${src}' || exit 1\n"
  "${steps}\n")
run(sh ${WORK_DIR}/read_only.sh)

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
message(STATUS "distcheck: ${name}.tar.gz is good: built out of a read-only tree, tested, "
               "${n} files installed as listed")
