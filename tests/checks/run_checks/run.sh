#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and runs the installed run-checks
# there under dash, reading its TAP back strictly (tap.awk): on the sound
# install every check must pass; with a planted fault (a library that
# blocks nothing in place of the exec-blocking one, a damaged fixture) the
# faulty check must be reported "not ok" by name, with the program's
# output, and the status must be 1.  It also checks that run-checks leaves
# nothing in TMPDIR and writes nothing into the prefix.
#
# Settings, from the environment:
#   BUILD_DIR      the build to install
#   LIBEXEC_DIR    where run-checks and the programs go, under the prefix
#   DATA_DIR       where the fixtures go, under the prefix
#   FIXTURES       the stored fixtures' directory (logjson/, logjson_rejects/)
#   GENERATED_FIXTURES  the directory of the fixtures made at build time
#   WORK_DIR       a scratch directory of this test (emptied first)
#   DASH           the shell to run run-checks with
#   NOTHING_LIB    a preloadable library that blocks nothing
#   PTY_RUN        the pseudo-terminal runner (empty: no terminal run)
#   EMULATOR       the emulator's command line in a cross build, else empty
#   PROVE          perl's prove, for a second reading of the TAP (optional)
set -u

fail() {
    printf 'FAIL: %s\n' "$*"
    exit 1
}
note() {
    printf '%s\n' "$*"
}

here=$(cd "$(dirname "$0")" && pwd) || exit 1
rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR" || exit 1
prefix=$WORK_DIR/prefix
cmake --install "$BUILD_DIR" --prefix "$prefix" >"$WORK_DIR/install.log" 2>&1 ||
    fail "cmake --install: $(cat "$WORK_DIR/install.log")"
runner=$prefix/$LIBEXEC_DIR/run-checks
data=$prefix/$DATA_DIR
[ -x "$runner" ] || fail "not installed: $runner"
# Every fixture the checks use is installed, as it is.
for f in "$FIXTURES"/logjson/* "$FIXTURES"/logjson_rejects/* "$GENERATED_FIXTURES"/*; do
    case $f in
        "$GENERATED_FIXTURES"/*) to=$data/logjson/${f##*/} ;;
        *) to=$data/${f#"$FIXTURES"/} ;;
    esac
    cmp -s "$f" "$to" || fail "not installed as it is: $f (at $to)"
done

# Every installed fixture is expected to be checked by name.
expected_names() {
    printf '%s\n' verify_hexpair verify_ttypath verify_ifaddrs verify_execblock
    for f in "$data"/logjson/*.in; do
        f=${f##*/}
        printf 'verify_logjson %s\n' "${f%.in}"
    done
    for f in "$data"/logjson_rejects/*.err; do
        f=${f##*/}
        printf 'verify_logjson rejects %s\n' "${f%.err}"
    done
}

# The preloaded exec-blocking library must come first among the libraries;
# a sanitizer runtime (in the test build) insists on it too unless told.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
export ASAN_OPTIONS
if [ -n "$EMULATOR" ]; then
    VESK_RUN_CHECKS_WRAPPER=$EMULATOR
    export VESK_RUN_CHECKS_WRAPPER
fi
tmp=$WORK_DIR/tmp
mkdir "$tmp" || exit 1
scratch=$tmp

# checks <label> <expected status> [<command in front>...]: runs the
# installed run-checks with standard input off any terminal, keeps its TAP
# in $WORK_DIR/<label>.tap and the results read from it in <label>.results;
# standard error must stay empty, TMPDIR must stay empty, and the prefix
# must not change.
checks() {
    label=$1
    want=$2
    shift 2
    find "$prefix" | sort >"$WORK_DIR/before"
    status=0
    TMPDIR=$scratch "$@" "$DASH" "$runner" </dev/null >"$WORK_DIR/$label.tap" \
        2>"$WORK_DIR/$label.err" || status=$?
    note "--- $label: run-checks exited with $status; its TAP:"
    cat "$WORK_DIR/$label.tap"
    [ -s "$WORK_DIR/$label.err" ] && fail "$label: run-checks wrote to standard error: $(cat "$WORK_DIR/$label.err")"
    find "$prefix" | sort >"$WORK_DIR/after"
    cmp -s "$WORK_DIR/before" "$WORK_DIR/after" ||
        fail "$label: the prefix changed: $(diff "$WORK_DIR/before" "$WORK_DIR/after")"
    left=$(ls -A "$tmp")
    [ -z "$left" ] || fail "$label: left behind in TMPDIR: $left"
    if [ "$label" = pty ]; then
        # pty_run's own first line names the terminal.
        sed -e 1d "$WORK_DIR/$label.tap" >"$WORK_DIR/$label.tap.only"
        mv "$WORK_DIR/$label.tap.only" "$WORK_DIR/$label.tap"
    fi
    awk -f "$here/tap.awk" "$WORK_DIR/$label.tap" >"$WORK_DIR/$label.results" ||
        fail "$label: run-checks printed malformed TAP"
    [ "$status" = "$want" ] || fail "$label: exit status $status, expected $want"
    prove_reads "$label"
}

# A second reader: perl's prove.  It knows TAP up to version 13, which for
# what run-checks prints (test points, YAML blocks, SKIP, a plan first) is
# the same, so it is handed the TAP with the version line changed.
prove_reads() {
    [ -n "$PROVE" ] || return 0
    sed -e '1s/^TAP version 14$/TAP version 13/' "$WORK_DIR/$1.tap" >"$WORK_DIR/$1.tap13"
    "$PROVE" --verbose --exec cat "$WORK_DIR/$1.tap13" >"$WORK_DIR/$1.prove" 2>&1
    if grep -q '^Bail out!' "$WORK_DIR/$1.tap"; then
        # prove counts a bail-out as a bad plan; it must have seen it.
        grep -q 'Bailout called' "$WORK_DIR/$1.prove" ||
            fail "$1: prove did not see the bail-out: $(cat "$WORK_DIR/$1.prove")"
    elif grep -q -e 'Parse errors' -e 'Badly formed' -e 'uninitialized' "$WORK_DIR/$1.prove"; then
        fail "$1: prove found malformed TAP: $(cat "$WORK_DIR/$1.prove")"
    fi
}

# results_are <label> <file of "<result>\t<name>" lines>: the results, in
# order, are exactly those.
results_are() {
    if ! cmp -s "$WORK_DIR/$1.results" "$2"; then
        fail "$1: not the expected results: $(diff "$2" "$WORK_DIR/$1.results")"
    fi
}

# expect <label> <name=result>...: every expected check is reported, in
# order, as ok except those named, which have the result given.
expect() {
    label=$1
    shift
    expected_names | while IFS= read -r name; do
        result=ok
        for change in "$@"; do
            [ "${change%%=*}" = "$name" ] && result=${change#*=}
        done
        printf '%s\t%s\n' "$result" "$name"
    done >"$WORK_DIR/$label.want"
    results_are "$label" "$WORK_DIR/$label.want"
}

# shows <label> <name> <text>: the YAML block after the test point <name>
# holds <text>.
shows() {
    NAME=$2 TEXT=$3 awk '
        /^(not )?ok / { inside = (substr($0, index($0, " - ") + 3) == ENVIRON["NAME"]) }
        inside && index($0, ENVIRON["TEXT"]) { found = 1 }
        END { exit !found }' "$WORK_DIR/$1.tap" ||
        fail "$1: the report of $2 does not show \"$3\""
}

execblock_skip=
if [ -n "$EMULATOR" ]; then
    execblock_skip="verify_execblock=skip"
fi

# The sound install: everything passes; the terminal check skips, as
# standard input is no terminal.
checks sound 0
expect sound verify_ttypath=skip $execblock_skip

# Started from a terminal, the terminal check runs and must pass.  Under an
# emulator the programs cannot see their terminal, and pty_run is itself a
# target program.
if [ -n "$EMULATOR" ]; then
    note "not run from a terminal: the emulator's /proc/self/stat has no terminal field"
elif [ -z "$PTY_RUN" ]; then
    note "not run from a terminal: no pseudo-terminal runner"
else
    pty_status=0
    "$PTY_RUN" true >/dev/null 2>"$WORK_DIR/pty.skip" || pty_status=$?
    if [ "$pty_status" = 77 ]; then
        note "not run from a terminal: $(cat "$WORK_DIR/pty.skip")"
    else
        checks pty 0 "$PTY_RUN"
        expect pty $execblock_skip
    fi
fi

# Faults are planted in a copy of the sound prefix's files and undone after.
plant() {
    if ! cp "$1" "$WORK_DIR/saved" || ! cp "$2" "$1"; then
        fail "cannot plant $2 at $1"
    fi
}
unplant() {
    cp "$WORK_DIR/saved" "$1" || fail "cannot restore $1"
}

# A library that blocks nothing in place of the exec-blocking one.
library=$prefix/$LIBEXEC_DIR/vesk_noexec.so
if [ -n "$EMULATOR" ]; then
    note "not run with a library that blocks nothing: verify_execblock cannot run under the emulator"
else
    plant "$library" "$NOTHING_LIB"
    checks nothing_blocked 1
    expect nothing_blocked verify_ttypath=skip "verify_execblock=not ok"
    shows nothing_blocked verify_execblock 'verify_execblock: FAIL (execl)'
    shows nothing_blocked verify_execblock 'status: 2'
    unplant "$library"
fi

# A damaged expected output, and a damaged expected report of a rejected
# input.
fixture=$data/logjson/escapes.out.ok
sed -e '2s/./X/' "$fixture" >"$WORK_DIR/damaged" || exit 1
plant "$fixture" "$WORK_DIR/damaged"
cp "$data/logjson_rejects/mismatch.err" "$WORK_DIR/saved_report" || exit 1
printf 'an expected report\n' >>"$data/logjson_rejects/mismatch.err"
checks damaged_fixtures 1
expect damaged_fixtures verify_ttypath=skip $execblock_skip \
    "verify_logjson escapes=not ok" "verify_logjson rejects mismatch=not ok"
shows damaged_fixtures "verify_logjson escapes" 'escapes.out.ok: mismatch on line 2'
shows damaged_fixtures "verify_logjson rejects mismatch" 'an expected report\n"'
shows damaged_fixtures "verify_logjson rejects mismatch" 'standard error differs'
unplant "$fixture"
cp "$WORK_DIR/saved_report" "$data/logjson_rejects/mismatch.err" || exit 1

# Where no scratch directory can be made, it says so and stops.
scratch=$WORK_DIR/missing
checks no_tmp 2
printf 'bail\tBail out! run-checks: cannot make a scratch directory in %s (set TMPDIR to a writable directory)\n' \
    "$WORK_DIR/missing" >"$WORK_DIR/no_tmp.want"
results_are no_tmp "$WORK_DIR/no_tmp.want"

note "PASS: run-checks reports the sound install as passing, and each planted fault by name"
