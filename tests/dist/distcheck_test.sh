#!/bin/sh
# SPDX-License-Identifier: MIT
# distcheck.cmake on a small project of its own, whose steps take a moment:
# the unpacked tree, read-only while they run, must be writable again after
# the check passed, after it failed, and after it was ended by a signal, so
# that the user who ran it can remove the build folder.
#
#   sh distcheck_test.sh <cmake> <cmake/dist folder> <scratch dir>
set -u
cmake=$1
scripts=$2
work=$3

fail=0
problem() {
    echo "FAIL: $*" >&2
    fail=1
}

# A scratch dir left read-only by an earlier run of this test must go.
if [ -d "$work" ]; then
    chmod -R u+w "$work" && rm -rf "$work"
fi
mkdir -p "$work/project/tests/install" "$work/home" || exit 1
project=$work/project
HOME=$work/home
export HOME
GIT_CONFIG_NOSYSTEM=1
export GIT_CONFIG_NOSYSTEM

# The project: nothing to build or install, one test, which fails when
# TINY_FAIL is set; with TINY_MARKER set, its configure step writes that
# file and then waits, to be ended by a signal.
cat >"$project/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(tiny NONE)
set(CMAKE_INSTALL_LIBDIR lib CACHE PATH "")
enable_testing()
if(DEFINED ENV{TINY_MARKER})
  file(WRITE "$ENV{TINY_MARKER}" "")
  execute_process(COMMAND sleep 60)
endif()
if(DEFINED ENV{TINY_FAIL})
  add_test(NAME t COMMAND false)
else()
  add_test(NAME t COMMAND true)
endif()
EOF
printf '# Changes\n\n## 0.1.0 (2026-01-02)\n\n- Nothing.\n' >"$project/CHANGELOG.md"
cat >"$project/tests/install/installed_files.cmake" <<'EOF'
function(vesk_installed_files out)
  set(${out} "" PARENT_SCOPE)
endfunction()
EOF
(
    cd "$project" &&
        git init --quiet &&
        git add -A &&
        git -c user.name=Test -c user.email=test@example.org commit --quiet -m "Release 0.1.0"
) || exit 1
"$cmake" -D SOURCE_DIR="$project" -D VERSION=0.1.0 -D OUT_DIR="$work/dist" \
    -P "$scripts/archive.cmake" >"$work/archive.log" 2>&1 || {
    cat "$work/archive.log"
    exit 1
}
tree=$work/check/vesk-0.1.0

distcheck() {
    "$cmake" -D SOURCE_DIR="$project" -D DIST_DIR="$work/dist" -D VERSION=0.1.0 \
        -D WORK_DIR="$work/check" -P "$scripts/distcheck.cmake" >"$work/distcheck.log" 2>&1
}

# writable <how it ended>: the tree is there and nothing in it is
# read-only any more.
writable() {
    if [ ! -f "$tree/CMakeLists.txt" ]; then
        problem "$1: the tree was not unpacked"
        cat "$work/distcheck.log" >&2
        return
    fi
    left=$(find "$tree" ! -perm -u+w | head -n 5)
    if [ -n "$left" ]; then
        problem "$1: left read-only: $left"
    else
        echo "PASS: $1: the tree is writable again"
    fi
}

if distcheck; then
    writable "a check that passed"
else
    problem "the check of the sound project failed"
    cat "$work/distcheck.log" >&2
fi

if TINY_FAIL=1 distcheck; then
    problem "the check passed although the project's test fails"
else
    writable "a check that failed"
fi

# Ended by a signal while its steps run: the signal goes to the check's
# process group, as a terminal or a supervisor sends it.
marker=$work/configuring
TINY_MARKER=$marker setsid "$cmake" -D SOURCE_DIR="$project" -D DIST_DIR="$work/dist" \
    -D VERSION=0.1.0 -D WORK_DIR="$work/check" -P "$scripts/distcheck.cmake" \
    >"$work/distcheck.log" 2>&1 &
group=$!
waited=0
while [ ! -e "$marker" ] && [ "$waited" -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
done
if [ ! -e "$marker" ]; then
    problem "the check's steps did not start within a minute"
    kill -KILL "-$group" 2>/dev/null
    cat "$work/distcheck.log" >&2
else
    kill -TERM "-$group"
    waited=0
    while kill -0 "-$group" 2>/dev/null && [ "$waited" -lt 600 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if kill -0 "-$group" 2>/dev/null; then
        problem "the check did not end within a minute of SIGTERM"
        kill -KILL "-$group" 2>/dev/null
    fi
    writable "a check ended by SIGTERM"
fi
wait

chmod -R u+w "$work" && rm -rf "$work"
exit $fail
