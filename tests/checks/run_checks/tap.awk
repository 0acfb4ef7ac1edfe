# SPDX-License-Identifier: MIT
# Reads TAP version 14 as run-checks prints it, strictly: the version line
# first, one plan, test points numbered from 1 in order, YAML blocks
# ("  ---" to "  ...", every line indented) only right after a test point,
# comments, "Bail out!".  Any other line, a block left open or a count
# other than the plan is malformed: it is reported and the exit status is 1.
# For each test point it prints "<result>\t<description>", where result is
# "ok", "not ok" or "skip"; "bail" for a bail-out.  With -v partial=1 the
# stream may stop before its plan is done (its reader went away), but not
# within a YAML block.
function bad(why) {
    printf "malformed TAP, line %d: %s: %s\n", NR, why, $0 > "/dev/stderr"
    malformed = 1
    exit 1
}
BEGIN { plan = -1; count = 0; in_yaml = 0; after_point = 0 }
NR == 1 {
    if ($0 != "TAP version 14")
        bad("the first line is not \"TAP version 14\"")
    next
}
in_yaml {
    if ($0 == "  ...") {
        in_yaml = 0
        after_point = 0
    } else if ($0 !~ /^  /) {
        bad("a YAML block line not indented")
    }
    next
}
$0 == "  ---" {
    if (!after_point)
        bad("a YAML block not after a test point")
    in_yaml = 1
    next
}
/^1\.\.[0-9]+$/ {
    if (plan >= 0)
        bad("a second plan")
    plan = substr($0, 4) + 0
    after_point = 0
    next
}
/^(not )?ok [0-9]+( - .*)?$/ {
    result = ($0 ~ /^not /) ? "not ok" : "ok"
    rest = $0
    sub(/^(not )?ok /, "", rest)
    number = rest
    sub(/ .*/, "", number)
    if (number + 0 != count + 1)
        bad("test point " number " where " (count + 1) " was due")
    count++
    description = rest
    sub(/^[0-9]+( - )?/, "", description)
    directive = index(description, " # ")
    if (directive > 0) {
        what = substr(description, directive + 3)
        description = substr(description, 1, directive - 1)
        if (what ~ /^[Ss][Kk][Ii][Pp]( |$)/)
            result = "skip"
        else if (what !~ /^[Tt][Oo][Dd][Oo]( |$)/)
            bad("an unknown directive")
    }
    printf "%s\t%s\n", result, description
    after_point = 1
    next
}
/^Bail out!/ {
    printf "bail\t%s\n", $0
    bailed = 1
    exit 0
}
/^#/ { after_point = 0; next }
{ bad("not a TAP line") }
END {
    if (malformed)
        exit 1
    if (bailed)
        exit 0
    if (in_yaml) {
        print "malformed TAP: a YAML block is not closed" > "/dev/stderr"
        exit 1
    }
    if (NR == 0) {
        print "malformed TAP: no output" > "/dev/stderr"
        exit 1
    }
    if (plan < 0) {
        print "malformed TAP: no plan" > "/dev/stderr"
        exit 1
    }
    if (plan != count && !(partial && count < plan)) {
        printf "malformed TAP: planned %d tests, %d ran\n", plan, count > "/dev/stderr"
        exit 1
    }
}
