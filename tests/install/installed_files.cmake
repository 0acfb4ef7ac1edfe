# SPDX-License-Identifier: MIT
# What a whole install holds, file by file, relative to the prefix: the
# list the install test and the source archive's check compare an install
# with, so that a file that goes missing, or one that nobody meant to
# install, is noticed.
#
#   vesk_installed_files(<var> SOURCE_DIR <dir> LIBDIR <dir> BUILD_TYPE <type>
#                        [SHARED <bool> [STATIC <bool>] SOVERSION <n>
#                         LIBRARY_VERSION <n.m.p>]
#                        [INCLUDEDIR <dir>] [LIBEXECDIR <dir>] [DATADIR <dir>]
#                        [MANDIR <dir>] [PKGLIBDIR <dir>])
#
# LIBDIR is CMAKE_INSTALL_LIBDIR as configured; BUILD_TYPE names the CMake
# package's per-configuration file (empty: "noconfig").  SHARED says the
# shared libraries are built, with that interface version and file
# version, and STATIC the static ones (by default, when SHARED is not).
# The other folders are the build's too, relative to the prefix, each
# defaulting to GNUInstallDirs' own (the exec-blocking library's,
# VESK_INSTALL_PKGLIBDIR, to LIBEXECDIR/vesk).
function(vesk_installed_files var)
  cmake_parse_arguments(I ""
    "SOURCE_DIR;LIBDIR;BUILD_TYPE;SHARED;STATIC;SOVERSION;LIBRARY_VERSION;INCLUDEDIR;LIBEXECDIR;DATADIR;MANDIR;PKGLIBDIR"
    "" ${ARGN})
  foreach(dir_default INCLUDEDIR=include LIBEXECDIR=libexec DATADIR=share)
    string(REPLACE "=" ";" dir_default ${dir_default})
    list(GET dir_default 0 dir)
    list(GET dir_default 1 default)
    if(NOT I_${dir})
      set(I_${dir} ${default})
    endif()
  endforeach()
  if(NOT I_MANDIR)
    set(I_MANDIR ${I_DATADIR}/man)
  endif()
  if(NOT I_PKGLIBDIR)
    set(I_PKGLIBDIR ${I_LIBEXECDIR}/vesk)
  endif()
  if(NOT DEFINED I_STATIC OR I_STATIC STREQUAL "")
    if(I_SHARED)
      set(I_STATIC OFF)
    else()
      set(I_STATIC ON)
    endif()
  endif()
  set(files "")
  foreach(header conf debug exec iolog json messages netif policy tty util version vesk)
    list(APPEND files ${I_INCLUDEDIR}/vesk/${header}.h)
  endforeach()
  foreach(module util exec iolog netif tty policy)
    list(APPEND files ${I_LIBDIR}/pkgconfig/vesk-${module}.pc)
    if(I_SHARED)
      list(APPEND files ${I_LIBDIR}/libvesk_${module}.so
                        ${I_LIBDIR}/libvesk_${module}.so.${I_SOVERSION}
                        ${I_LIBDIR}/libvesk_${module}.so.${I_LIBRARY_VERSION})
    endif()
    if(I_STATIC)
      list(APPEND files ${I_LIBDIR}/libvesk_${module}.a)
    endif()
  endforeach()
  list(APPEND files ${I_LIBDIR}/pkgconfig/vesk.pc)
  set(configs ${I_BUILD_TYPE})
  if(NOT configs)
    set(configs noconfig)
  endif()
  string(TOLOWER ${configs} config)
  foreach(f vesk-config.cmake vesk-config-version.cmake vesk-targets.cmake
            vesk-targets-${config}.cmake)
    list(APPEND files ${I_LIBDIR}/cmake/vesk/${f})
  endforeach()
  foreach(program verify_logjson verify_execblock verify_ttypath verify_ifaddrs verify_hexpair
                  run-checks)
    list(APPEND files ${I_LIBEXECDIR}/vesk/${program} ${I_MANDIR}/man1/${program}.1)
  endforeach()
  list(APPEND files ${I_PKGLIBDIR}/vesk_noexec.so ${I_DATADIR}/vesk/checks/run-checks.list)
  # The fixtures: those stored in the source tree, and those made at build
  # time.
  foreach(dir logjson logjson_rejects)
    file(GLOB fixtures RELATIVE ${I_SOURCE_DIR}/checks/fixtures/${dir}
         ${I_SOURCE_DIR}/checks/fixtures/${dir}/*)
    list(TRANSFORM fixtures PREPEND ${I_DATADIR}/vesk/checks/${dir}/)
    list(APPEND files ${fixtures})
  endforeach()
  include(${I_SOURCE_DIR}/checks/fixtures/generated.cmake)
  foreach(name IN LISTS VESK_GENERATED_LOGJSON_FIXTURES)
    list(APPEND files ${I_DATADIR}/vesk/checks/logjson/${name}.in
                      ${I_DATADIR}/vesk/checks/logjson/${name}.out.ok)
  endforeach()
  list(SORT files)
  set(${var} "${files}" PARENT_SCOPE)
endfunction()
