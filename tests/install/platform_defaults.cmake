# SPDX-License-Identifier: MIT
# Driver for the platform-defaults test: configures the project (and
# builds nothing) for Linux and for Android, with the defaults and with
# settings of the user's, and checks what each configure decided: the
# install prefix in the cache, the built-in paths in the vesk_paths.h that
# the libraries and programs would be compiled with, and the manual pages.
#
# CMake configures for Android only with an NDK, except when
# CMAKE_SYSTEM_VERSION is 1, which its Android platform files leave to
# toolchain files that bring their own compilers.  The test configures for
# Android that way, with this build's compilers, which only ever compile
# CMake's own probes here: the project's files see CMAKE_SYSTEM_NAME
# Android as in a build with the NDK.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

# cache_value(<var> <build> <name>): an entry of the build's cache.
function(cache_value var build name)
  file(STRINGS ${build}/CMakeCache.txt line REGEX "^${name}:[A-Z]+=")
  string(REGEX REPLACE "^[^=]*=" "" line "${line}")
  set(${var} "${line}" PARENT_SCOPE)
endfunction()

# expect_configure(<case> [BUILD <dir>] SYSTEM Linux|Android [ARGS <arg>...]
#                  PREFIX <p> CONF_FILE <file> SHELL <sh> TRUE_COMMAND <cmd>)
# Configures the project in <dir> (default: a folder named after the case;
# an existing one is configured again) and checks the outcome.
function(expect_configure case)
  cmake_parse_arguments(C "" "BUILD;SYSTEM;PREFIX;CONF_FILE;SHELL;TRUE_COMMAND" "ARGS" ${ARGN})
  if(NOT C_BUILD)
    set(C_BUILD ${WORK_DIR}/${case})
  endif()
  set(system_args "")
  if(C_SYSTEM STREQUAL "Android")
    set(system_args -DCMAKE_SYSTEM_NAME=Android -DCMAKE_SYSTEM_VERSION=1)
  elseif(TOOLCHAIN_FILE)
    # A cross build's toolchain file says Linux.
    set(system_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
  endif()
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${C_BUILD} -G ${GENERATOR}
      -C ${WORK_DIR}/compilers.cmake ${system_args}
      -DBUILD_TESTING=OFF -DVESK_BUILD_TESTS=OFF ${C_ARGS})
  cache_value(prefix_set ${C_BUILD} CMAKE_INSTALL_PREFIX)
  file(READ ${C_BUILD}/gen/default/vesk_paths.h paths)
  set(got "")
  foreach(macro CONF_FILE SHELL TRUE_COMMAND)
    if(NOT paths MATCHES "#define VESK_${macro} \"([^\"]*)\"")
      message(FATAL_ERROR "${case}: no VESK_${macro} in vesk_paths.h:\n${paths}")
    endif()
    list(APPEND got "${macro}=${CMAKE_MATCH_1}")
  endforeach()
  set(want "CONF_FILE=${C_CONF_FILE}" "SHELL=${C_SHELL}" "TRUE_COMMAND=${C_TRUE_COMMAND}")
  if(NOT prefix_set STREQUAL C_PREFIX OR NOT got STREQUAL want)
    message(FATAL_ERROR "${case} (${C_SYSTEM}): configured\n  prefix ${prefix_set}, ${got}\n"
                        "expected\n  prefix ${C_PREFIX}, ${want}")
  endif()

  # The manual pages name the same: the package's folders under the
  # prefix, the command of verify_execblock; on Android, where there is
  # no /tmp, the TMPDIR that run-checks needs.
  set(tmpdir "")
  if(C_SYSTEM STREQUAL "Android")
    set(tmpdir ${C_PREFIX}/tmp)
  endif()
  run(${CMAKE_COMMAND} -DMAN_DIR=${C_BUILD}/man -DLIBEXEC_DIR=${C_PREFIX}/libexec/vesk
      -DCHECKS_DIR=${C_PREFIX}/share/vesk/checks -DTRUE_COMMAND=${C_TRUE_COMMAND}
      -DTMPDIR=${tmpdir}
      -P ${SOURCE_DIR}/cmake/check_man_paths.cmake)
  message("${case}: prefix ${prefix_set}, ${got}")
endfunction()

# Linux: CMake's default prefix; the configuration file where GNUInstallDirs
# puts that prefix's, /etc for /usr; the shell and true in /bin.
expect_configure(linux SYSTEM Linux
  PREFIX /usr/local CONF_FILE /usr/local/etc/vesk.conf SHELL /bin/sh TRUE_COMMAND /bin/true)
expect_configure(linux-usr SYSTEM Linux ARGS -DCMAKE_INSTALL_PREFIX=/usr
  PREFIX /usr CONF_FILE /etc/vesk.conf SHELL /bin/sh TRUE_COMMAND /bin/true)
# Configured again with another prefix, the file follows it (GNUInstallDirs
# puts /opt/<package>'s in /etc/opt/<package>).
expect_configure(linux-usr-then-opt BUILD ${WORK_DIR}/linux-usr
  SYSTEM Linux ARGS -DCMAKE_INSTALL_PREFIX=/opt/vesk
  PREFIX /opt/vesk CONF_FILE /etc/opt/vesk/vesk.conf SHELL /bin/sh TRUE_COMMAND /bin/true)
# The user's settings win; a relative file lies in the configuration folder.
expect_configure(linux-set SYSTEM Linux
  ARGS -DCMAKE_INSTALL_PREFIX=/srv/vesk -DVESK_CONF_FILE=vesk/main.conf
       -DVESK_SHELL=/usr/bin/dash -DVESK_TRUE_COMMAND=/usr/bin/true
  PREFIX /srv/vesk CONF_FILE /srv/vesk/etc/vesk/main.conf SHELL /usr/bin/dash
  TRUE_COMMAND /usr/bin/true)

# Android: the terminal distribution's prefix and the system's own paths.
expect_configure(android SYSTEM Android
  PREFIX /data/data/com.morrel/files/usr CONF_FILE /system/etc/vesk.conf
  SHELL /system/bin/sh TRUE_COMMAND /system/bin/true)
expect_configure(android-set SYSTEM Android
  ARGS -DCMAKE_INSTALL_PREFIX=/data/local/vesk -DVESK_CONF_FILE=vesk.conf
       -DVESK_SHELL=/system/xbin/sh -DVESK_TRUE_COMMAND=/system/xbin/true
  PREFIX /data/local/vesk CONF_FILE /data/local/vesk/etc/vesk.conf SHELL /system/xbin/sh
  TRUE_COMMAND /system/xbin/true)
