# SPDX-License-Identifier: MIT
# Checks that each manual page in MAN_DIR names the project's VERSION in
# its footer: the mdoc .Os line reads "vesk <version>".
file(GLOB pages ${MAN_DIR}/*.1)
if(NOT pages)
  message(FATAL_ERROR "no manual pages in ${MAN_DIR}")
endif()
foreach(page IN LISTS pages)
  file(STRINGS ${page} os REGEX "^\\.Os")
  if(NOT os STREQUAL ".Os vesk ${VERSION}")
    message(FATAL_ERROR "${page}: the footer reads \"${os}\", not \".Os vesk ${VERSION}\"")
  endif()
endforeach()
