# SPDX-License-Identifier: MIT
# Driver for the other-prefix install test: configures the project with an
# install prefix of its own, and the exec-blocking library's folder moved
# into the library folder (VESK_INSTALL_PKGLIBDIR, as a distribution with
# one library package per architecture sets it), builds and installs it
# there, and checks that the installed libraries look for the
# exec-blocking library where the install put it: a C program built with
# pkg-config prints the built-in path, and the installed verify_execblock,
# given that path, must pass, and so must the installed run-checks, which
# finds it there; the installed manual pages name these folders too.
# Then the same build, configured for /usr as a distribution's is and
# installed with DESTDIR, must give pkg-config flags without the system's
# own folders.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

# Without tests or sanitizers and unoptimized: only the libraries and the
# programs, as cheaply as they build.  The library folder is the one the
# test's own build has: GNUInstallDirs would pick another for this prefix
# than for /usr on a multiarch system.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -C ${WORK_DIR}/compilers.cmake -DCMAKE_INSTALL_LIBDIR=${LIBDIR}
    -DCMAKE_INSTALL_PREFIX=${prefix} -DVESK_INSTALL_PKGLIBDIR=${LIBDIR}/vesk
    -DCMAKE_BUILD_TYPE= -DVESK_BUILD_TESTS=OFF)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${CMAKE_COMMAND} --install ${WORK_DIR}/build)

pkg_config_flags(pc_flags)
run(${C_COMPILER} ${PROJECTS_DIR}/c/consumer.c -o ${WORK_DIR}/consumer ${pc_flags})
run(${WORK_DIR}/consumer)
if(NOT last_output MATCHES "noexec ([^\n]*)")
  message(FATAL_ERROR "no built-in path in the consumer's output:\n${last_output}")
endif()
set(noexec "${CMAKE_MATCH_1}")
if(NOT noexec STREQUAL "${prefix}/${LIBDIR}/vesk/vesk_noexec.so")
  message(FATAL_ERROR "the built-in exec-blocking library is ${noexec}, "
                      "not the one installed under ${prefix}/${LIBDIR}/vesk")
endif()
run(${prefix}/libexec/vesk/verify_execblock ${noexec})
message("${last_output}")
# run-checks finds the library in its folder, not beside itself.
execute_process(COMMAND ${prefix}/libexec/vesk/run-checks INPUT_FILE /dev/null
                OUTPUT_VARIABLE tap ERROR_VARIABLE tap)
if(NOT tap MATCHES "\nok [0-9]+ - verify_execblock\n")
  message(FATAL_ERROR "the installed run-checks does not pass verify_execblock:\n${tap}")
endif()

# The manual pages as installed name the folders of this install.
foreach(page_path run-checks.1=${prefix}/libexec/vesk/run-checks
                  verify_execblock.1=${noexec})
  string(REPLACE "=" ";" page_path ${page_path})
  list(GET page_path 0 page)
  list(GET page_path 1 path)
  file(READ ${prefix}/share/man/man1/${page} text)
  string(FIND "${text}" "${path}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the installed ${page} does not name ${path}")
  endif()
endforeach()

# Configured for /usr, with the library folder GNUInstallDirs picks for it
# (lib/<multiarch> on Debian), and staged with DESTDIR: the .pc files name
# /usr, so pkg-config, reading the staged files, knows the include and
# library folders for the system's own and leaves them out: no -I and no
# -L at all.
set(stage ${WORK_DIR}/stage)
run(${CMAKE_COMMAND} -U CMAKE_INSTALL_LIBDIR -DCMAKE_INSTALL_PREFIX=/usr ${WORK_DIR}/build)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
set(ENV{DESTDIR} ${stage})
run(${CMAKE_COMMAND} --install ${WORK_DIR}/build --component development)
unset(ENV{DESTDIR})
file(GLOB_RECURSE usr_pc_files ${stage}/usr/*/vesk.pc)
if(NOT usr_pc_files)
  message(FATAL_ERROR "no vesk.pc staged under ${stage}/usr")
endif()
get_filename_component(usr_pc_dir ${usr_pc_files} DIRECTORY)
file(STRINGS ${usr_pc_files} prefix_line REGEX "^prefix=")
if(NOT prefix_line STREQUAL "prefix=/usr")
  message(FATAL_ERROR "${usr_pc_files} says \"${prefix_line}\", not \"prefix=/usr\"")
endif()
# pkg-config's own idea of the system folders, not the caller's.
foreach(var PKG_CONFIG_SYSTEM_INCLUDE_PATH PKG_CONFIG_SYSTEM_LIBRARY_PATH
            PKG_CONFIG_ALLOW_SYSTEM_CFLAGS PKG_CONFIG_ALLOW_SYSTEM_LIBS PKG_CONFIG_SYSROOT_DIR)
  unset(ENV{${var}})
endforeach()
set(ENV{PKG_CONFIG_LIBDIR} ${usr_pc_dir})
run(${PKG_CONFIG} --cflags vesk)
set(usr_cflags "${last_output}")
run(${PKG_CONFIG} --libs vesk)
set(usr_libs "${last_output}")
message("pkg-config on a /usr install: --cflags: ${usr_cflags}--libs: ${usr_libs}")
if(usr_cflags MATCHES "(^| )-I" OR usr_libs MATCHES "(^| )-L")
  message(FATAL_ERROR "pkg-config gives -I or -L flags for a /usr install (it leaves "
                      "out the system folders only by their names):\n"
                      "--cflags: ${usr_cflags}--libs: ${usr_libs}")
endif()
