# SPDX-License-Identifier: MIT
# Makes the source archive of a commit: vesk-<version>.tar.gz, with a
# SHA-256 sum beside it.
#
#   cmake -D SOURCE_DIR=<checkout> -D VERSION=<version> -D OUT_DIR=<dir>
#         [-D COMMIT=<commit>] -P archive.cmake
#
# The archive is git's of the commit (HEAD unless COMMIT says otherwise),
# so it is the same, byte for byte, wherever and whenever it is made: every
# entry carries the commit's time, owner and group 0 and the modes git
# keeps, in git's order, compressed without a name or a time of its own.
# What is not committed is not in it.
cmake_minimum_required(VERSION 3.25)
foreach(var SOURCE_DIR VERSION OUT_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "dist: ${var} is not set")
  endif()
endforeach()
if(NOT COMMIT)
  set(COMMIT HEAD)
endif()
find_program(GIT git)
if(NOT GIT)
  message(FATAL_ERROR "dist: git was not found (Debian package git); "
                      "the archive is made from the checkout's history")
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --verify --quiet ${COMMIT}^{commit}
                RESULT_VARIABLE rc OUTPUT_VARIABLE commit_id OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dist: ${SOURCE_DIR} is no git checkout with a commit ${COMMIT}; "
                      "the source archive is made from one")
endif()
if(COMMIT STREQUAL "HEAD")
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                  OUTPUT_VARIABLE changes)
  if(changes)
    message(WARNING "dist: the archive holds the commit ${commit_id}; the uncommitted "
                    "changes of ${SOURCE_DIR} are not in it")
  endif()
endif()

set(name vesk-${VERSION})
set(archive ${OUT_DIR}/${name}.tar.gz)
file(MAKE_DIRECTORY ${OUT_DIR})
# The umask and the compressor are fixed here, not taken from the user's
# git configuration, so that they cannot change the bytes.
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} -c tar.umask=0022 -c core.autocrlf=false
                        -c "tar.tar.gz.command=git archive gzip"
                        archive --format=tar.gz --prefix=${name}/ -o ${archive} ${commit_id}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dist: git archive failed: ${err}")
endif()
file(SHA256 ${archive} sum)
file(WRITE ${archive}.sha256 "${sum}  ${name}.tar.gz\n")
message(STATUS "dist: ${archive} (commit ${commit_id}, sha256 ${sum})")
