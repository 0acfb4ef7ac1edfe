# SPDX-License-Identifier: MIT
# What a whole install holds, file by file, relative to the prefix: the
# list the install test and the source archive's check compare an install
# with, so that a file that goes missing, or one that nobody meant to
# install, is noticed.
#
#   vesk_installed_files(<var> SOURCE_DIR <dir> LIBDIR <dir> BUILD_TYPE <type>
#                        [SHARED <bool> SOVERSION <n> LIBRARY_VERSION <n.m.p>])
#
# LIBDIR is CMAKE_INSTALL_LIBDIR as configured; BUILD_TYPE names the CMake
# package's per-configuration file (empty: "noconfig").  SHARED says the
# libraries are shared ones, with that interface version and file version.
function(vesk_installed_files var)
  cmake_parse_arguments(I "" "SOURCE_DIR;LIBDIR;BUILD_TYPE;SHARED;SOVERSION;LIBRARY_VERSION" ""
                        ${ARGN})
  set(files "")
  foreach(header conf debug exec iolog json messages netif policy tty util version vesk)
    list(APPEND files include/vesk/${header}.h)
  endforeach()
  foreach(module util exec iolog netif tty policy)
    list(APPEND files ${I_LIBDIR}/pkgconfig/vesk-${module}.pc)
    if(I_SHARED)
      list(APPEND files ${I_LIBDIR}/libvesk_${module}.so
                        ${I_LIBDIR}/libvesk_${module}.so.${I_SOVERSION}
                        ${I_LIBDIR}/libvesk_${module}.so.${I_LIBRARY_VERSION})
    else()
      list(APPEND files ${I_LIBDIR}/libvesk_${module}.a)
    endif()
  endforeach()
  list(APPEND files ${I_LIBDIR}/pkgconfig/vesk.pc)
  set(config ${I_BUILD_TYPE})
  if(NOT config)
    set(config noconfig)
  endif()
  string(TOLOWER ${config} config)
  foreach(f vesk-config.cmake vesk-config-version.cmake vesk-targets.cmake
            vesk-targets-${config}.cmake)
    list(APPEND files ${I_LIBDIR}/cmake/vesk/${f})
  endforeach()
  foreach(program verify_logjson verify_execblock verify_ttypath verify_ifaddrs verify_hexpair
                  run-checks)
    list(APPEND files libexec/vesk/${program} share/man/man1/${program}.1)
  endforeach()
  list(APPEND files libexec/vesk/vesk_noexec.so share/vesk/checks/run-checks.list)
  # The fixtures: those stored in the source tree, and those made at build
  # time.
  foreach(dir logjson logjson_rejects)
    file(GLOB fixtures RELATIVE ${I_SOURCE_DIR}/checks/fixtures/${dir}
         ${I_SOURCE_DIR}/checks/fixtures/${dir}/*)
    list(TRANSFORM fixtures PREPEND share/vesk/checks/${dir}/)
    list(APPEND files ${fixtures})
  endforeach()
  include(${I_SOURCE_DIR}/checks/fixtures/generated.cmake)
  foreach(name IN LISTS VESK_GENERATED_LOGJSON_FIXTURES)
    list(APPEND files share/vesk/checks/logjson/${name}.in share/vesk/checks/logjson/${name}.out.ok)
  endforeach()
  list(SORT files)
  set(${var} "${files}" PARENT_SCOPE)
endfunction()
