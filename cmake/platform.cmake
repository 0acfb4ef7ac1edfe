# SPDX-License-Identifier: MIT
# The settings whose defaults depend on the platform being built for: the
# install prefix, the system-wide configuration file, the fallback shell
# of the exec wrapper and the command verify_execblock tries to start.
# Built for Android (CMAKE_SYSTEM_NAME Android) they are the terminal
# distribution's and the system's own paths there; elsewhere, what users
# of that platform expect.  A value the user gives always wins.  Included
# by the top-level CMakeLists.txt after project() and in place of
# GNUInstallDirs, since the prefix must be settled before GNUInstallDirs
# computes the full paths from it.

if(CMAKE_SYSTEM_NAME STREQUAL "Android")
  # The terminal distribution's prefix; Android has no /bin and no /etc of
  # its own for packages, its shell and toybox live in /system/bin.
  set(vesk_default_prefix "/data/data/com.morrel/files/usr")
  set(vesk_default_conf_file "/system/etc/vesk.conf")
  set(vesk_default_shell "/system/bin/sh")
  set(vesk_default_true_command "/system/bin/true")
  # The shell that the C library's system() starts, which no setting
  # changes; the manual pages name it.
  set(VESK_SYSTEM_SHELL "/system/bin/sh")
else()
  # CMake's own default prefix, and the configuration file in the
  # system configuration folder that goes with the prefix.
  set(vesk_default_prefix "")
  set(vesk_default_conf_file "vesk.conf")
  set(vesk_default_shell "/bin/sh")
  set(vesk_default_true_command "/bin/true")
  set(VESK_SYSTEM_SHELL "/bin/sh")
endif()

# The prefix is only the project's to choose when it is the top-level
# project and the user named none: as another project's subdirectory the
# parent's prefix stands.
if(vesk_default_prefix AND PROJECT_IS_TOP_LEVEL AND CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "${vesk_default_prefix}" CACHE PATH
      "Install prefix; the built-in paths of installed files lie under it" FORCE)
endif()
include(GNUInstallDirs)

# A relative configuration file lies in CMAKE_INSTALL_FULL_SYSCONFDIR, as
# GNUInstallDirs places it for the prefix (/etc for /usr, PREFIX/etc for
# most others), and follows the prefix when that changes.
set(VESK_CONF_FILE "${vesk_default_conf_file}" CACHE STRING
    "System-wide front-end configuration file (relative: in CMAKE_INSTALL_FULL_SYSCONFDIR)")
set(VESK_SHELL "${vesk_default_shell}" CACHE STRING
    "Shell used for files the kernel refuses to execute")
set(VESK_TRUE_COMMAND "${vesk_default_true_command}" CACHE STRING
    "Command that verify_execblock tries to start (must exit 0 when it runs)")
if(IS_ABSOLUTE "${VESK_CONF_FILE}")
  set(VESK_FULL_CONF_FILE "${VESK_CONF_FILE}")
elseif(VESK_CONF_FILE)
  set(VESK_FULL_CONF_FILE "${CMAKE_INSTALL_FULL_SYSCONFDIR}/${VESK_CONF_FILE}")
else()
  message(FATAL_ERROR "VESK_CONF_FILE is empty; name the configuration file")
endif()
# The exec wrapper hands the shell to execve as it is: a relative one
# would be looked up from whatever folder the caller is in.  (The command
# of verify_execblock is checked where its header is written.)
if(NOT IS_ABSOLUTE "${VESK_SHELL}")
  message(FATAL_ERROR "VESK_SHELL must be an absolute path: \"${VESK_SHELL}\"")
endif()
