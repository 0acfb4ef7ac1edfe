#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and runs the installed run-checks
# there under dash, reading its TAP back strictly (tap.awk): on the sound
# install every check must pass; with a planted fault (a library that
# blocks nothing, a program emptied or replaced by one that says what it is
# told, a fixture missing, cut short or changed, a fixture folder gone, a
# blank in the install path) the faulty check must be reported "not ok" by
# name, with the reason, and the status must be 1.  Started through a
# symbolic link, as "sh run-checks" in its folder, from a terminal or with
# /dev/tty as standard input, it must find what it needs.  A report that
# cannot be written, a run cut short by its reader ("| head"), interrupted
# by a signal, or without the commands it needs must end with the right
# status and, where a stream is left, with a well-formed one.  A program
# that hangs (one that ends on SIGTERM, one that ignores it) must be
# stopped at the bound --timeout sets and reported, the run going on; a
# signal to run-checks' own process while a program hangs, or a file size
# limit, must end the run at once, the scratch directory removed.  A
# session without a controlling terminal makes the terminal check a skip.
# Its options must do as its usage says (--help, --version, --list, tests
# selected by name or pattern, and the usage errors).  Every run must leave
# nothing in TMPDIR and write nothing into the prefix.
#
# Settings, from the environment:
#   BUILD_DIR      the build to install
#   LIBEXEC_DIR    where run-checks and the programs go, under the prefix
#   PKGLIB_DIR     where the exec-blocking library goes, under the prefix
#   DATA_DIR       where the fixtures go, under the prefix
#   FIXTURES       the stored fixtures' directory (logjson/, logjson_rejects/)
#   GENERATED_FIXTURES  the directory of the fixtures made at build time
#   WORK_DIR       a scratch directory of this test (emptied first)
#   DASH           the shell to run run-checks with
#   NOTHING_LIB    a preloadable library that blocks nothing
#   STAND_IN       a program that says what its environment tells it to
#                  (stand_in.c)
#   PTY_RUN        the pseudo-terminal runner (empty: no terminal run)
#   EMULATOR       the emulator's command line in a cross build, else empty
#   PROVE          perl's prove, for a second reading of the TAP (optional)
#   VERSION        the package's version
set -u
# An interrupted check program must not leave a core.
# shellcheck disable=SC3045
ulimit -c 0 2>/dev/null

fail() {
    printf 'FAIL: %s\n' "$*"
    exit 1
}
note() {
    printf '%s\n' "$*"
}
nl='
'

here=$(cd "$(dirname "$0")" && pwd) || exit 1
rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR" || exit 1
prefix=$WORK_DIR/prefix
libexec=$prefix/$LIBEXEC_DIR
runner=$libexec/run-checks
noexec=$prefix/$PKGLIB_DIR/vesk_noexec.so
data=$prefix/$DATA_DIR
list=$data/run-checks.list

# A fresh install: the sound one, and the one every planted fault is undone
# by.
install_fresh() {
    rm -rf "$prefix"
    cmake --install "$BUILD_DIR" --prefix "$prefix" >"$WORK_DIR/install.log" 2>&1 ||
        fail "cmake --install: $(cat "$WORK_DIR/install.log")"
}
install_fresh
[ -x "$runner" ] || fail "not installed: $runner"
[ -f "$list" ] || fail "not installed: $list"
# The list is data, among the fixtures: nothing to execute.
[ -x "$list" ] && fail "installed executable: $list"

# Every fixture the checks use is installed as it is, and listed with the
# checksum and size cksum gives here; the list holds nothing else.
fixture_count=0
for f in "$FIXTURES"/logjson/* "$FIXTURES"/logjson_rejects/* "$GENERATED_FIXTURES"/*; do
    case $f in
        "$GENERATED_FIXTURES"/*) name=logjson/${f##*/} ;;
        *) name=${f#"$FIXTURES"/} ;;
    esac
    cmp -s "$f" "$data/$name" || fail "not installed as it is: $f (at $data/$name)"
    # shellcheck disable=SC2046
    set -- $(cksum <"$f")
    grep -q -x "fixture $name $1 $2" "$list" || fail "not listed with its checksum: $name"
    fixture_count=$((fixture_count + 1))
done
[ "$(grep -c '^fixture ' "$list")" = "$fixture_count" ] ||
    fail "the list names other fixtures than those installed: $(cat "$list")"

# The names of the checks, in order, as the sources say: the programs, the
# pairs (stored and generated), then the inputs that must be rejected.
{
    printf '%s\n' verify_hexpair verify_ttypath verify_ifaddrs verify_execblock
    for f in "$FIXTURES"/logjson/*.in "$GENERATED_FIXTURES"/*.in; do
        printf '%s\n' "${f##*/}"
    done | LC_ALL=C sort | sed -e 's/\.in$//' -e 's/^/verify_logjson /'
    for f in "$FIXTURES"/logjson_rejects/*.err; do
        f=${f##*/}
        printf 'verify_logjson rejects %s\n' "${f%.err}"
    done
} >"$WORK_DIR/names"
reject_names=$(grep '^verify_logjson rejects ' "$WORK_DIR/names")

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

# What this machine's interfaces give: with none but the loopback up, the
# interface check has nothing to format and is skipped.
# shellcheck disable=SC2086
ifaddrs_line=$($EMULATOR "$libexec/verify_ifaddrs" 2>&1)
case $ifaddrs_line in
    *"(0 interfaces)"|*" interface"*", )") ifaddrs=verify_ifaddrs=skip ;;
    *) ifaddrs= ;;
esac
execblock_skip=
if [ -n "$EMULATOR" ]; then
    execblock_skip=verify_execblock=skip
fi

# after_run <label>: what every run must leave as it found: standard error
# empty, TMPDIR empty, the prefix unchanged.
after_run() {
    case $1 in
        xfsz)
            # So does a command the file size limit ended (cksum, writing
            # the checksums).
            grep -v -x -e 'File size limit exceeded' -e 'File size limit exceeded (core dumped)' \
                "$WORK_DIR/$1.err" >"$WORK_DIR/$1.err.own"
            mv "$WORK_DIR/$1.err.own" "$WORK_DIR/$1.err"
            ;;
        group_QUIT*)
            # SIGQUIT sent to the whole group may end a check program as
            # well, which the shell then reports ("Quit") as any shell does
            # for a command a signal ended: that line is the shell's own.
            grep -v -x -e 'Quit' -e 'Quit (core dumped)' "$WORK_DIR/$1.err" >"$WORK_DIR/$1.err.own"
            mv "$WORK_DIR/$1.err.own" "$WORK_DIR/$1.err"
            ;;
    esac
    [ -s "$WORK_DIR/$1.err" ] && fail "$1: run-checks wrote to standard error: $(cat "$WORK_DIR/$1.err")"
    find "$prefix" | sort >"$WORK_DIR/after"
    cmp -s "$WORK_DIR/before" "$WORK_DIR/after" ||
        fail "$1: the prefix changed: $(diff "$WORK_DIR/before" "$WORK_DIR/after")"
    left=$(ls -A "$tmp")
    [ -z "$left" ] || fail "$1: left behind in TMPDIR: $left"
}

# read_tap <label> [partial]: reads <label>.tap strictly into
# <label>.results; a partial stream may end before its plan is done.
read_tap() {
    awk -v partial="${2:-}" -f "$here/tap.awk" "$WORK_DIR/$1.tap" >"$WORK_DIR/$1.results" ||
        fail "$1: run-checks printed malformed TAP"
}

# checks <label> <expected status> [<command>...]: runs run-checks (the
# command given, else the installed run-checks under dash) with standard
# input off any terminal, keeps its TAP in $WORK_DIR/<label>.tap and the
# results read from it in <label>.results.
checks() {
    label=$1
    want=$2
    shift 2
    [ $# -gt 0 ] || set -- "$DASH" "$runner"
    find "$prefix" | sort >"$WORK_DIR/before"
    status=0
    TMPDIR=$scratch "$@" </dev/null >"$WORK_DIR/$label.tap" 2>"$WORK_DIR/$label.err" ||
        status=$?
    note "--- $label: run-checks exited with $status; its TAP:"
    cat "$WORK_DIR/$label.tap"
    after_run "$label"
    read_tap "$label"
    [ "$status" = "$want" ] || fail "$label: exit status $status, expected $want"
    prove_reads "$label"
}

# first <n>: copies a stream up to its <n>th test point and the YAML block
# after it (or a bail-out), then stops reading, as "| head" does; the
# terminal line pty_run prints first is left out.  (The shell reads a
# byte at a time, so it stops at once; awk would read on to fill its
# buffer.)
first() {
    points=0
    started=
    while IFS= read -r line; do
        case $started$line in
            'pty_run: terminal '*) started=yes
                                   continue ;;
        esac
        started=yes
        printf '%s\n' "$line"
        case $line in
            'Bail out!'*) return ;;
            'ok '[0-9]*) points=$((points + 1))
                         [ "$points" -lt "$1" ] || return ;;
            'not ok '[0-9]*) points=$((points + 1)) ;;
            '  ...') [ "$points" -lt "$1" ] || return ;;
        esac
    done
}

# first_tests <label> <n> [<command>...]: as checks, but the reader goes
# away after the first <n> test points (and their YAML blocks): run-checks
# must end there, its scratch directory removed.
first_tests() {
    label=$1
    n=$2
    shift 2
    [ $# -gt 0 ] || set -- "$DASH" "$runner"
    find "$prefix" | sort >"$WORK_DIR/before"
    { TMPDIR=$scratch "$@" </dev/null 2>"$WORK_DIR/$label.err"; } |
        first "$n" >"$WORK_DIR/$label.tap"
    # The pseudo-terminal runner says how its program ended.
    grep -v '^pty_run: .* ended by signal 13$' "$WORK_DIR/$label.err" >"$WORK_DIR/$label.err.own"
    mv "$WORK_DIR/$label.err.own" "$WORK_DIR/$label.err"
    note "--- $label: the first $n tests:"
    cat "$WORK_DIR/$label.tap"
    after_run "$label"
    read_tap "$label" partial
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

# want <label> <name=result>...: writes <label>.want, every check as ok in
# order except those named, which have the result given.
want() {
    label=$1
    shift
    while IFS= read -r name; do
        result=ok
        for change in "$@"; do
            [ "${change%%=*}" = "$name" ] && result=${change#*=}
        done
        printf '%s\t%s\n' "$result" "$name"
    done <"$WORK_DIR/names" >"$WORK_DIR/$label.want"
}

# expect <label> <name=result>...: the results are the checks, in order,
# as want gives them.
expect() {
    want "$@"
    results_are "$1" "$WORK_DIR/$1.want"
}

# expect_first <label> <n> <name=result>...: the same for the first <n>.
expect_first() {
    label=$1
    n=$2
    shift 2
    want "$label" "$@"
    head -n "$n" "$WORK_DIR/$label.want" >"$WORK_DIR/$label.want.first"
    results_are "$label" "$WORK_DIR/$label.want.first"
}

# shows <label> <name> <text>: the test point <name>, or its YAML block,
# holds <text>.
shows() {
    NAME=$2 TEXT=$3 awk '
        /^(not )?ok / {
            inside = (substr($0, index($0, " - ") + 3) == ENVIRON["NAME"] ||
                      index($0, " - " ENVIRON["NAME"] " # "))
        }
        inside && index($0, ENVIRON["TEXT"]) { found = 1 }
        END { exit !found }' "$WORK_DIR/$1.tap" ||
        fail "$1: the report of $2 does not show \"$3\""
}

# The sound install: everything passes; the terminal check skips, as
# standard input is no terminal.
checks sound 0
expect sound verify_ttypath=skip $ifaddrs $execblock_skip

# Started from a terminal, the terminal check runs and must pass; with
# /dev/tty as standard input, which names the controlling terminal without
# being it, there is nothing to compare, and it skips.  Under an emulator
# the programs cannot see their terminal, and pty_run is itself a target
# program.
terminal=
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
        terminal=yes
        first_tests pty 2 "$PTY_RUN" "$DASH" "$runner"
        expect_first pty 2
        # shellcheck disable=SC2016
        first_tests dev_tty 2 "$PTY_RUN" "$DASH" -c 'exec "$0" "$1" </dev/tty' "$DASH" "$runner"
        expect_first dev_tty 2 verify_ttypath=skip
        shows dev_tty verify_ttypath 'standard input is /dev/tty'
        # In a session of its own (setsid) the terminal on standard input
        # is no controlling terminal: the program rightly finds none, and
        # nothing can be compared.
        if command -v setsid >/dev/null 2>&1; then
            first_tests no_ctty 2 "$PTY_RUN" setsid -w "$DASH" "$runner" verify_hexpair verify_ttypath
            expect_first no_ctty 2 verify_ttypath=skip
            shows no_ctty verify_ttypath 'SKIP standard input is a terminal, but not the controlling terminal: the session has none'
        else
            note "not run in a session without a controlling terminal: no setsid (Debian package util-linux)"
        fi
    fi
fi

# command_line <label> <expected status> <argument>...: runs run-checks
# with the arguments and standard input off any terminal, keeping its
# standard output and error in <label>.out and <label>.err; it must end
# with that status, leaving TMPDIR and the prefix as they were.
command_line() {
    label=$1
    want=$2
    shift 2
    find "$prefix" | sort >"$WORK_DIR/before"
    status=0
    TMPDIR=$scratch "$DASH" "$runner" "$@" </dev/null >"$WORK_DIR/$label.out" 2>"$WORK_DIR/$label.err" ||
        status=$?
    note "--- $label: run-checks $*: exited with $status"
    [ "$status" = "$want" ] ||
        fail "$label: exit status $status, expected $want: $(cat "$WORK_DIR/$label.out" "$WORK_DIR/$label.err")"
    find "$prefix" | sort >"$WORK_DIR/after"
    cmp -s "$WORK_DIR/before" "$WORK_DIR/after" ||
        fail "$label: the prefix changed: $(diff "$WORK_DIR/before" "$WORK_DIR/after")"
    left=$(ls -A "$tmp")
    [ -z "$left" ] || fail "$label: left behind in TMPDIR: $left"
}
# output_of <label> <out|err> <file>: what run-checks wrote there is exactly
# the file.
output_of() {
    cmp -s "$WORK_DIR/$1.$2" "$3" || fail "$1: not the expected std$2: $(diff "$3" "$WORK_DIR/$1.$2")"
}
: >"$WORK_DIR/nothing"

# What it says about itself, on standard output, running nothing.
command_line help 0 --help
output_of help err "$WORK_DIR/nothing"
grep -q '^usage: run-checks \[--timeout SECONDS\] \[--list\] \[TEST\.\.\.\]$' "$WORK_DIR/help.out" ||
    fail "help: no usage line: $(cat "$WORK_DIR/help.out")"
grep -q -- '--timeout SECONDS' "$WORK_DIR/help.out" || fail "help: --timeout is not explained"
command_line version 0 --version
printf 'run-checks (vesk) %s\n' "$VERSION" >"$WORK_DIR/version.want"
output_of version out "$WORK_DIR/version.want"
output_of version err "$WORK_DIR/nothing"
# The names of the tests, as the TAP lines give them, in order; or those a
# pattern selects.
command_line list 0 --list
output_of list out "$WORK_DIR/names"
output_of list err "$WORK_DIR/nothing"
printf '%s\n' "$reject_names" >"$WORK_DIR/reject_names"
command_line list_rejects 0 --list 'verify_logjson rejects*'
output_of list_rejects out "$WORK_DIR/reject_names"

# A command line it cannot take: an unknown option, an operand or a pattern
# that names no test (even beside one that does), a bound that is not a
# number of seconds.  Nothing runs; the reason and the usage go to
# standard error, and the status is 2.
usage_error_case() {
    command_line "$@"
    output_of "$1" out "$WORK_DIR/nothing"
    grep -q '^run-checks: ' "$WORK_DIR/$1.err" || fail "$1: no reason given: $(cat "$WORK_DIR/$1.err")"
    grep -q '^usage: run-checks ' "$WORK_DIR/$1.err" || fail "$1: no usage given: $(cat "$WORK_DIR/$1.err")"
}
usage_error_case unknown_option 2 --verbose
usage_error_case stray_operand 2 nosuch
usage_error_case no_match 2 'verify_logjson rejects zz*'
usage_error_case one_no_match 2 verify_hexpair 'verify_logjson zz*'
usage_error_case bad_timeout 2 --timeout 1s
usage_error_case no_timeout 2 --timeout

# A subset by name and by pattern: the plan counts it, and it runs in the
# tests' own order, whatever the order of the operands.
checks subset 0 "$DASH" "$runner" 'verify_logjson rejects*' verify_execblock
{
    if [ -n "$execblock_skip" ]; then
        printf 'skip\tverify_execblock\n'
    else
        printf 'ok\tverify_execblock\n'
    fi
    sed -e 's/^/ok\t/' "$WORK_DIR/reject_names"
} >"$WORK_DIR/subset.want"
results_are subset "$WORK_DIR/subset.want"
grep -q -x "1\.\.$(($(wc -l <"$WORK_DIR/reject_names") + 1))" "$WORK_DIR/subset.tap" ||
    fail "subset: the plan does not count the tests selected"

# plant <file> <source>: the installed file becomes a copy of source,
# keeping its mode.
plant() {
    cat "$2" >"$1" || fail "cannot plant $2 at $1"
}

# A library that blocks nothing in place of the exec-blocking one.
if [ -n "$EMULATOR" ]; then
    note "not run with a library that blocks nothing: verify_execblock cannot run under the emulator"
else
    plant "$noexec" "$NOTHING_LIB"
    first_tests nothing_blocked 4
    expect_first nothing_blocked 4 verify_ttypath=skip $ifaddrs "verify_execblock=not ok"
    shows nothing_blocked verify_execblock 'verify_execblock: FAIL (execl)'
    shows nothing_blocked verify_execblock 'status: 2'
    install_fresh
fi

# Files damaged as an interrupted copy or a power loss leaves them, and a
# folder of fixtures gone: each check that needs one fails, naming the file
# and what is wrong with it, without running (a fixture's expected output
# that ends early would pass anything).  A program that checked nothing
# (the stand-in, saying nothing) fails too.  verify_logjson is a stand-in
# that passes every file here, which is quicker: what is judged is the
# fixtures.
: >"$libexec/verify_hexpair"
plant "$libexec/verify_logjson" "$STAND_IN"
verify_logjson_STDOUT="iolog_json: 1 test run, 0 errors, 100% success rate$nl"
export verify_logjson_STDOUT
plant "$libexec/verify_ifaddrs" "$STAND_IN"
: >"$noexec"
sed -e '2s/./X/' "$data/logjson/escapes.out.ok" >"$WORK_DIR/changed" || exit 1
plant "$data/logjson/escapes.out.ok" "$WORK_DIR/changed"
sed -e 3q "$data/logjson/names.out.ok" >"$WORK_DIR/cut" || exit 1
plant "$data/logjson/names.out.ok" "$WORK_DIR/cut"
: >"$data/logjson/nesting.out.ok"
rm "$data/logjson/raw_bytes.out.ok" || exit 1
rm -r "$data/logjson_rejects" || exit 1
checks damaged 1
rejects_failed=$(printf '%s\n' "$reject_names" | sed -e 's/$/=not ok/')
IFS=$nl
# shellcheck disable=SC2086
expect damaged "verify_hexpair=not ok" verify_ttypath=skip "verify_ifaddrs=not ok" \
    "verify_execblock=not ok" $execblock_skip "verify_logjson escapes=not ok" "verify_logjson names=not ok" \
    "verify_logjson nesting=not ok" "verify_logjson raw_bytes=not ok" $rejects_failed
unset IFS
shows damaged verify_hexpair 'verify_hexpair: empty (0 bytes): no program at all'
shows damaged verify_ifaddrs 'exit status 0, but standard error is not one OK line'
[ -n "$EMULATOR" ] || shows damaged verify_execblock 'vesk_noexec.so: empty (0 bytes): no library at all'
shows damaged "verify_logjson escapes" 'logjson/escapes.out.ok: changed: checksum'
shows damaged "verify_logjson names" 'logjson/names.out.ok: cut short:'
shows damaged "verify_logjson nesting" 'logjson/nesting.out.ok: cut short: 0 bytes of'
shows damaged "verify_logjson raw_bytes" 'logjson/raw_bytes.out.ok: missing'
shows damaged "verify_logjson rejects mismatch" 'logjson_rejects/mismatch.err: missing'
# Selected, the tests still do not run on damaged files.
checks damaged_subset 1 "$DASH" "$runner" 'verify_logjson rejects mismatch' verify_hexpair
printf 'not ok\tverify_hexpair\nnot ok\tverify_logjson rejects mismatch\n' >"$WORK_DIR/damaged_subset.want"
results_are damaged_subset "$WORK_DIR/damaged_subset.want"
shows damaged_subset "verify_logjson rejects mismatch" 'logjson_rejects/mismatch.err: missing'
unset verify_logjson_STDOUT
install_fresh

# A verdict counts only when the status and the verdict lines agree: a
# summary with the wrong count, one OK line of two, a status that says
# failed with the report of a rejected input but no summary line.  No
# interface to format is a skip.
verify_hexpair_STDOUT="verify_hexpair: 514 tests run, 0 errors, 100% success rate$nl"
verify_ifaddrs_STDERR="verify_ifaddrs: OK: (0 interfaces)$nl"
verify_execblock_STDOUT="verify_execblock: OK (execl)$nl"
# All of the report, its last newlines too.
verify_logjson_STDERR=$(cat "$data/logjson_rejects/mismatch.err" && echo .)
verify_logjson_STDERR=${verify_logjson_STDERR%.}
verify_logjson_STATUS=1
export verify_hexpair_STDOUT verify_ifaddrs_STDERR verify_execblock_STDOUT \
    verify_logjson_STDERR verify_logjson_STATUS
for program in verify_hexpair verify_ifaddrs verify_execblock verify_logjson; do
    plant "$libexec/$program" "$STAND_IN"
done
checks verdicts 1
logjson_failed=$(grep '^verify_logjson ' "$WORK_DIR/names" | sed -e 's/$/=not ok/')
IFS=$nl
# shellcheck disable=SC2086
want verdicts "verify_hexpair=not ok" verify_ttypath=skip verify_ifaddrs=skip \
    "verify_execblock=not ok" $execblock_skip $logjson_failed
unset IFS
results_are verdicts "$WORK_DIR/verdicts.want"
shows verdicts verify_hexpair 'standard output is not \"verify_hexpair: 515 tests run, 0 errors, 100% success rate\"'
shows verdicts verify_ifaddrs 'SKIP no interface but the loopback is up'
[ -n "$EMULATOR" ] || shows verdicts verify_execblock 'not the two lines OK (execl) and OK (system)'
shows verdicts "verify_logjson escapes" 'exit status 1, expected 0'
shows verdicts "verify_logjson rejects mismatch" 'standard output is not \"iolog_json: 1 test run, 1 errors, 0% success rate\"'
shows verdicts "verify_logjson rejects empty_file" 'standard error differs from the expected report'
unset verify_hexpair_STDOUT verify_ifaddrs_STDERR verify_execblock_STDOUT \
    verify_logjson_STDERR verify_logjson_STATUS
install_fresh

# Stand-ins that never end (stand_in.c) say where they are, so that the
# test can end them if run-checks does not.
mkdir "$WORK_DIR/hung" || exit 1
# finish <label> <pid> <seconds>: waits for run-checks, started in the
# background as <pid>, to end, and sets status.  Past <seconds> it fails,
# after ending the stand-ins that hang, until run-checks ends.
finish() {
    tries=0
    late=
    while kill -0 "$2" 2>/dev/null; do
        tries=$((tries + 1))
        if [ "$tries" -gt "$(($3 * 10))" ]; then
            late=yes
            for f in "$WORK_DIR"/hung/*; do
                [ ! -f "$f" ] || kill -s KILL "$(cat "$f")" 2>/dev/null
            done
        fi
        sleep 0.1 2>/dev/null || sleep 1
    done
    status=0
    wait "$2" || status=$?
    [ -z "$late" ] || fail "$1: run-checks did not end within $3 s: $(cat "$WORK_DIR/$1.tap")"
}
# gone <label>: no stand-in that hung is still running.
gone() {
    for f in "$WORK_DIR"/hung/*; do
        [ -f "$f" ] || continue
        if kill -0 "$(cat "$f")" 2>/dev/null; then
            kill -s KILL "$(cat "$f")"
            fail "$1: ${f##*/} still runs"
        fi
        rm "$f"
    done
}

# A program that never ends is stopped at the bound and reported with what
# it wrote, and the run goes on: verify_hexpair ignores SIGTERM and is
# killed after the grace, verify_ifaddrs ends on SIGTERM, and the tests
# after them run as ever (the programs' checks and one of each kind of
# verify_logjson's, which are the same code for every fixture).  (Under
# an emulator the sound programs start slowly: a longer bound.)
bound=1
[ -z "$EMULATOR" ] || bound=3
for program in verify_hexpair verify_ifaddrs; do
    plant "$libexec/$program" "$STAND_IN"
done
verify_hexpair_HANG=ignore-term
verify_hexpair_STDOUT="verify_hexpair: counting$nl"
verify_hexpair_PIDFILE=$WORK_DIR/hung/verify_hexpair
verify_ifaddrs_HANG=forever
verify_ifaddrs_STDERR="verify_ifaddrs: listing$nl"
verify_ifaddrs_PIDFILE=$WORK_DIR/hung/verify_ifaddrs
export verify_hexpair_HANG verify_hexpair_STDOUT verify_hexpair_PIDFILE \
    verify_ifaddrs_HANG verify_ifaddrs_STDERR verify_ifaddrs_PIDFILE
find "$prefix" | sort >"$WORK_DIR/before"
TMPDIR=$scratch "$DASH" "$runner" --timeout "$bound" 'verify_[!l]*' \
    'verify_logjson deepest_nesting' 'verify_logjson rejects mismatch' </dev/null \
    >"$WORK_DIR/timeout.tap" 2>"$WORK_DIR/timeout.err" &
finish timeout $! 60
note "--- timeout: run-checks --timeout $bound exited with $status; its TAP:"
cat "$WORK_DIR/timeout.tap"
gone timeout
after_run timeout
read_tap timeout
[ "$status" = 1 ] || fail "timeout: exit status $status, expected 1"
if [ -n "$execblock_skip" ]; then
    execblock_result=skip
else
    execblock_result=ok
fi
printf 'not ok\t%s\nskip\t%s\nnot ok\t%s\n%s\t%s\nok\t%s\nok\t%s\n' verify_hexpair verify_ttypath \
    verify_ifaddrs "$execblock_result" verify_execblock "verify_logjson deepest_nesting" \
    "verify_logjson rejects mismatch" >"$WORK_DIR/timeout.want"
results_are timeout "$WORK_DIR/timeout.want"
shows timeout verify_hexpair "timed out after $bound s (sent SIGTERM, and SIGKILL 2 s later)"
shows timeout verify_hexpair 'status: 137'
shows timeout verify_hexpair 'stdout: "verify_hexpair: counting\n"'
shows timeout verify_ifaddrs "timed out after $bound s (sent SIGTERM)"
shows timeout verify_ifaddrs 'status: 143'
shows timeout verify_ifaddrs 'stderr: "verify_ifaddrs: listing\n"'
unset verify_hexpair_HANG verify_hexpair_STDOUT verify_hexpair_PIDFILE \
    verify_ifaddrs_HANG verify_ifaddrs_STDERR verify_ifaddrs_PIDFILE
install_fresh

# The terminal check's other verdicts, from a terminal: the C library
# finding no name is a skip, and so is a terminal nothing names (tty
# neither); "OK (none)" where tty names the terminal is a failure.  An
# interface list with nothing that can be shown is a skip, and a pair
# whose program checked nothing fails.
if [ -n "$terminal" ]; then
    for program in verify_ttypath verify_ifaddrs verify_logjson; do
        plant "$libexec/$program" "$STAND_IN"
    done
    verify_ttypath_STDOUT="verify_ttypath: SKIP (/dev/pts/999)$nl"
    verify_ifaddrs_STDERR="verify_ifaddrs: OK: (1 interface, )$nl"
    export verify_ttypath_STDOUT verify_ifaddrs_STDERR
    first_tests terminal_verdicts 5 "$PTY_RUN" "$DASH" "$runner"
    expect_first terminal_verdicts 5 verify_ttypath=skip verify_ifaddrs=skip $execblock_skip \
        "verify_logjson deepest_nesting=not ok"
    shows terminal_verdicts verify_ttypath 'SKIP the C library finds no name for the terminal on standard input (the lookup finds /dev/pts/999)'
    shows terminal_verdicts verify_ifaddrs 'SKIP no address of the interfaces up can be shown'
    shows terminal_verdicts "verify_logjson deepest_nesting" 'standard output is not \"iolog_json: 1 test run, 0 errors, 100% success rate\"'

    verify_ttypath_STDOUT="verify_ttypath: OK (none)$nl"
    first_tests none_named 2 "$PTY_RUN" "$DASH" "$runner"
    expect_first none_named 2 "verify_ttypath=not ok"
    shows none_named verify_ttypath 'the program finds none'
    mkdir "$WORK_DIR/no_tty" || exit 1
    printf '#!/bin/sh\necho "not a tty"\nexit 1\n' >"$WORK_DIR/no_tty/tty"
    chmod +x "$WORK_DIR/no_tty/tty"
    first_tests none_named_by_tty 2 env "PATH=$WORK_DIR/no_tty:$PATH" "$PTY_RUN" "$DASH" "$runner"
    expect_first none_named_by_tty 2 verify_ttypath=skip
    shows none_named_by_tty verify_ttypath 'SKIP standard input is a terminal that nothing names, tty neither'
    unset verify_ttypath_STDOUT verify_ifaddrs_STDERR
    install_fresh
fi

# Where run-checks lies: started through symbolic links in other folders
# (one relative, to a link), and as "sh run-checks" in its own folder, it
# finds its programs, list and fixtures.  "| head -n 1" ends it at once,
# its scratch directory removed.
mkdir "$WORK_DIR/bin" "$WORK_DIR/links" || exit 1
ln -s "$runner" "$WORK_DIR/links/run-checks" || exit 1
ln -s ../links/run-checks "$WORK_DIR/bin/checks" || exit 1
first_tests symlink 5 "$DASH" "$WORK_DIR/bin/checks"
expect_first symlink 5 verify_ttypath=skip $ifaddrs $execblock_skip
# shellcheck disable=SC2016
first_tests own_folder 5 sh -c 'cd "$1" && exec "$0" run-checks' "$DASH" "$libexec"
expect_first own_folder 5 verify_ttypath=skip $ifaddrs $execblock_skip
find "$prefix" | sort >"$WORK_DIR/before"
{ TMPDIR=$scratch "$DASH" "$runner" </dev/null 2>"$WORK_DIR/head.err"; } | head -n 1 >"$WORK_DIR/head.tap"
[ "$(cat "$WORK_DIR/head.tap")" = "TAP version 14" ] || fail "head: $(cat "$WORK_DIR/head.tap")"
after_run head

# An install path with a blank: the dynamic loader splits LD_PRELOAD
# there, so the library cannot be preloaded, and the report says so.
if [ -z "$EMULATOR" ]; then
    spaced=$WORK_DIR/with\ blank
    mv "$prefix" "$spaced" || exit 1
    # shellcheck disable=SC2016
    first_tests blank 4 sh -c 'exec "$0" "$1/$2/run-checks"' "$DASH" "$spaced" "$LIBEXEC_DIR"
    mv "$spaced" "$prefix" || exit 1
    expect_first blank 4 verify_ttypath=skip $ifaddrs "verify_execblock=not ok"
    shows blank verify_execblock "holds a blank or a colon, at which the dynamic loader splits LD_PRELOAD"
fi

# A report that cannot be written is a failure, whatever the checks say.
for out in /dev/full closed; do
    find "$prefix" | sort >"$WORK_DIR/before"
    status=0
    if [ "$out" = closed ]; then
        TMPDIR=$scratch "$DASH" "$runner" </dev/null >&- 2>"$WORK_DIR/lost.err" || status=$?
    elif [ -c /dev/full ]; then
        TMPDIR=$scratch "$DASH" "$runner" </dev/null >/dev/full 2>"$WORK_DIR/lost.err" || status=$?
    else
        note "no /dev/full here"
        continue
    fi
    [ "$status" = 2 ] || fail "standard output $out: exit status $status, expected 2"
    grep -q 'run-checks: cannot write the report on standard output' "$WORK_DIR/lost.err" ||
        fail "standard output $out: the reason is not given: $(cat "$WORK_DIR/lost.err")"
    rm "$WORK_DIR/lost.err"
    : >"$WORK_DIR/lost.err"
    after_run lost
done

# Interrupted, it ends the stream on a whole line with "Bail out!" and the
# reason, removes its scratch directory, and ends by the same signal.
# TERM and HUP, as kill sends them, reach the shell alone; INT and QUIT,
# as a terminal sends them, reach its whole process group, so that the
# command running for it (a program, or one making a line) dies too.
wait_for_lines() {
    tries=0
    while [ ! -f "$1" ] || [ "$(wc -l <"$1")" -lt "$2" ]; do
        tries=$((tries + 1))
        [ "$tries" -lt 1200 ] || fail "run-checks did not get to line $2 of $1"
        sleep 0.1 2>/dev/null || sleep 1
    done
}
# interrupted <label> <signal> <expected status>: the stream and what is
# left after it.
interrupted() {
    note "--- $1: run-checks ended with $3; its TAP:"
    cat "$WORK_DIR/$1.tap"
    [ "$status" = "$3" ] || fail "$1: exit status $status, expected $3"
    after_run "$1"
    read_tap "$1"
    tail -n 1 "$WORK_DIR/$1.results" >"$WORK_DIR/$1.last"
    printf 'bail\tBail out! run-checks: interrupted by SIG%s\n' "$2" >"$WORK_DIR/$1.bail"
    cmp -s "$WORK_DIR/$1.last" "$WORK_DIR/$1.bail" ||
        fail "$1: the last line is not the bail-out: $(cat "$WORK_DIR/$1.last")"
    # Every line before it whole: the checks, in order, named in full.
    sed -e '$d' "$WORK_DIR/$1.results" >"$WORK_DIR/$1.before_bail"
    lines=$(wc -l <"$WORK_DIR/$1.before_bail")
    head -n "$lines" "$WORK_DIR/$1.want" >"$WORK_DIR/$1.want.first"
    cmp -s "$WORK_DIR/$1.before_bail" "$WORK_DIR/$1.want.first" ||
        fail "$1: not the expected results: $(diff "$WORK_DIR/$1.want.first" "$WORK_DIR/$1.before_bail")"
}
at=3
for signal in TERM HUP; do
    label=signal_$signal
    want "$label" verify_ttypath=skip $ifaddrs $execblock_skip
    find "$prefix" | sort >"$WORK_DIR/before"
    TMPDIR=$scratch "$DASH" "$runner" </dev/null >"$WORK_DIR/$label.tap" 2>"$WORK_DIR/$label.err" &
    pid=$!
    wait_for_lines "$WORK_DIR/$label.tap" "$at"
    kill -s "$signal" "$pid"
    status=0
    wait "$pid" || status=$?
    case $signal in
        TERM) interrupted "$label" TERM 143 ;;
        HUP) interrupted "$label" HUP 129 ;;
    esac
    at=$((at + 2))
done
if [ -n "$terminal" ]; then
    for signal in INT QUIT INT QUIT; do
        label=group_$signal$at
        want "$label" $ifaddrs $execblock_skip
        rm -f "$WORK_DIR/pid"
        find "$prefix" | sort >"$WORK_DIR/before"
        (
            wait_for_lines "$WORK_DIR/pid" 1
            wait_for_lines "$WORK_DIR/$label.tap" "$at"
            kill -s "$signal" -- "-$(cat "$WORK_DIR/pid")"
        ) &
        killer=$!
        status=0
        # shellcheck disable=SC2016
        TMPDIR=$scratch "$PTY_RUN" sh -c 'echo $$ >"$1"; exec "$2" "$3" >"$4" 2>"$5"' sh \
            "$WORK_DIR/pid" "$DASH" "$runner" "$WORK_DIR/$label.tap" "$WORK_DIR/$label.err" \
            >/dev/null 2>&1 || status=$?
        wait "$killer" || fail "$label: the signal was not sent"
        case $signal in
            INT) interrupted "$label" INT 130 ;;
            QUIT) interrupted "$label" QUIT 131 ;;
        esac
        at=$((at + 3))
    done
fi

# A signal sent to run-checks' own process, not its group, while a program
# hangs: it must not wait for the program, but stop it, end the stream with
# the bail-out and end by the signal, its scratch directory removed.  Also
# for the signals nothing but a caller sends (ALRM, as an alarm left by
# the caller).
plant "$libexec/verify_ifaddrs" "$STAND_IN"
verify_ifaddrs_HANG=forever
verify_ifaddrs_PIDFILE=$WORK_DIR/hung/verify_ifaddrs
export verify_ifaddrs_HANG verify_ifaddrs_PIDFILE
for signal in TERM:143 ALRM:142; do
    label=hung_${signal%:*}
    want "$label" verify_ttypath=skip
    find "$prefix" | sort >"$WORK_DIR/before"
    TMPDIR=$scratch "$DASH" "$runner" </dev/null >"$WORK_DIR/$label.tap" 2>"$WORK_DIR/$label.err" &
    pid=$!
    wait_for_lines "$verify_ifaddrs_PIDFILE" 1
    kill -s "${signal%:*}" "$pid"
    finish "$label" "$pid" 20
    gone "$label"
    interrupted "$label" "${signal%:*}" "${signal#*:}"
done
unset verify_ifaddrs_HANG verify_ifaddrs_PIDFILE
install_fresh

# Past a file size limit, the shell that writes the report is sent SIGXFSZ:
# the run ends by it, its scratch directory removed.  (No bail-out line:
# it could not be written.)
find "$prefix" | sort >"$WORK_DIR/before"
status=0
(
    ulimit -f 1
    TMPDIR=$scratch exec "$DASH" "$runner" </dev/null >"$WORK_DIR/xfsz.tap" 2>"$WORK_DIR/xfsz.err"
) 2>/dev/null || status=$?
note "--- xfsz: run-checks under a file size limit exited with $status"
[ "$status" = 153 ] || fail "xfsz: exit status $status, expected 153 (SIGXFSZ)"
after_run xfsz

# Without the commands it needs it says which, not that TMPDIR is wrong.
# sleep bounds the programs' time; without a bound it is not needed.
checks no_path 2 env PATH= "$DASH" "$runner"
printf 'bail\tBail out! run-checks: cannot find the commands mkdir rm sed tr cmp cksum od ls tty sleep on PATH ()\n' \
    >"$WORK_DIR/no_path.want"
results_are no_path "$WORK_DIR/no_path.want"
checks no_path_unbounded 2 env PATH= "$DASH" "$runner" --timeout 0
printf 'bail\tBail out! run-checks: cannot find the commands mkdir rm sed tr cmp cksum od ls tty on PATH ()\n' \
    >"$WORK_DIR/no_path_unbounded.want"
results_are no_path_unbounded "$WORK_DIR/no_path_unbounded.want"

# A list cut short is seen: nothing can be trusted to be checked.
sed -e '$d' "$list" >"$WORK_DIR/list" || exit 1
plant "$list" "$WORK_DIR/list"
checks list_cut 2
printf 'bail\tBail out! run-checks: its list %s is damaged (it does not end as it should)\n' \
    "$list" >"$WORK_DIR/list_cut.want"
results_are list_cut "$WORK_DIR/list_cut.want"
install_fresh

# Where no scratch directory can be made, it says so and stops.
scratch=$WORK_DIR/missing
checks no_tmp 2
printf 'bail\tBail out! run-checks: cannot make a scratch directory in %s (set TMPDIR to a writable directory)\n' \
    "$WORK_DIR/missing" >"$WORK_DIR/no_tmp.want"
results_are no_tmp "$WORK_DIR/no_tmp.want"

note "PASS: run-checks reports the sound install as passing, and each planted fault by name"
