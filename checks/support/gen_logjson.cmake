# SPDX-License-Identifier: MIT
# Writes the large verify_logjson fixtures, each as <name>.in and the
# <name>.out.ok it must print as, too big to keep in the repository:
#
#   cmake -D OUT_DIR=<dir> -P gen_logjson.cmake
#
# The expected output is made by a model of the writer's layout of its own
# (indent 4, one value per line, commas ending lines), not by the writer.
#
# The writer's buffer starts at 64 KiB and doubles; it grows when a piece
# would take its last byte, the one kept for the NUL (index 65535, then
# 131071).  The growth fixtures pad the text so that this byte falls on a
# chosen piece of a probe (a comma, a line break, an indentation, a quote, a
# name, an escape pair, a number, a literal, an opening or a closing), once
# below 64 KiB and once below 128 KiB per file.  Then come values and names
# longer than 64 KiB and 128 KiB, the deepest nesting the parser takes, and
# a long event-log description.
cmake_minimum_required(VERSION 3.25)
if(NOT OUT_DIR)
  message(FATAL_ERROR "gen_logjson: OUT_DIR is not set")
endif()
file(MAKE_DIRECTORY ${OUT_DIR})

# The state of the file being written, in global properties so that it
# survives nested calls: the text not yet written out (IN, OUT), the length
# of the writer's text so far (USED: the expected output less its first
# "{"), the nesting level (LEVEL), whether a value was written at this level
# (COMMA), the closers of the open containers (KINDS) and DRY, set while a
# probe is only measured.
function(lj_get)
  foreach(var IN LISTS ARGN)
    get_property(value GLOBAL PROPERTY LJ_${var})
    set(${var} "${value}" PARENT_SCOPE)
  endforeach()
endfunction()
function(lj_set var value)
  set_property(GLOBAL PROPERTY LJ_${var} "${value}")
endfunction()

function(lj_flush)
  lj_get(IN OUT NAME)
  file(APPEND ${OUT_DIR}/${NAME}.in "${IN}")
  file(APPEND ${OUT_DIR}/${NAME}.out.ok "${OUT}")
  lj_set(IN "")
  lj_set(OUT "")
endfunction()

# Appends to the input and to the expected output.
function(lj_emit in_text out_text)
  lj_get(IN OUT USED DRY)
  string(APPEND IN "${in_text}")
  string(APPEND OUT "${out_text}")
  string(LENGTH "${out_text}" len)
  math(EXPR USED "${USED} + ${len}")
  lj_set(IN "${IN}")
  lj_set(OUT "${OUT}")
  lj_set(USED ${USED})
  string(LENGTH "${OUT}" pending)
  if(NOT DRY AND pending GREATER 65536)
    lj_flush()
  endif()
endfunction()

function(lj_start name)
  lj_set(NAME ${name})
  file(WRITE ${OUT_DIR}/${name}.in "")
  file(WRITE ${OUT_DIR}/${name}.out.ok "")
  lj_set(IN "{\n")
  lj_set(OUT "{")
  lj_set(USED 0)
  lj_set(LEVEL 1)
  lj_set(COMMA 0)
  lj_set(KINDS "")
  lj_set(DRY "")
endfunction()

function(lj_finish)
  lj_get(LEVEL)
  if(NOT LEVEL EQUAL 1)
    message(FATAL_ERROR "gen_logjson: containers left open")
  endif()
  lj_emit("}\n" "\n}\n")
  lj_flush()
endfunction()

# The line break, the indentation and, after a value, the comma that ends
# the line before: what the writer puts before every value and opening.
function(lj_lead var)
  lj_get(LEVEL COMMA)
  math(EXPR width "${LEVEL} * 4")
  string(REPEAT " " ${width} indent)
  if(COMMA)
    set(${var} ",\n${indent}" PARENT_SCOPE)
  else()
    set(${var} "\n${indent}" PARENT_SCOPE)
  endif()
endfunction()

# A scalar: name and value as written in the input and as the writer
# prints them; an empty name_in means an unnamed element.
function(lj_value name_in name_out value_in value_out)
  lj_lead(lead)
  if(name_in STREQUAL "")
    lj_emit("${value_in},\n" "${lead}${value_out}")
  else()
    lj_emit("${name_in}: ${value_in},\n" "${lead}${name_out}: ${value_out}")
  endif()
  lj_set(COMMA 1)
endfunction()

# A member whose name and value need no escapes.
function(lj_plain name value)
  lj_value("\"${name}\"" "\"${name}\"" "${value}" "${value}")
endfunction()

# Opens an object ("{") or array ("["), named or not.
function(lj_open kind name)
  lj_lead(lead)
  if(name STREQUAL "")
    lj_emit("${kind}\n" "${lead}${kind}")
  else()
    lj_emit("\"${name}\": ${kind}\n" "${lead}\"${name}\": ${kind}")
  endif()
  lj_get(LEVEL KINDS)
  math(EXPR LEVEL "${LEVEL} + 1")
  lj_set(LEVEL ${LEVEL})
  lj_set(COMMA 0)
  if(kind STREQUAL "{")
    lj_set(KINDS "${KINDS}}")
  else()
    lj_set(KINDS "${KINDS}]")
  endif()
endfunction()

function(lj_close)
  lj_get(LEVEL KINDS)
  string(LENGTH "${KINDS}" depth)
  math(EXPR last "${depth} - 1")
  string(SUBSTRING "${KINDS}" ${last} 1 closer)
  string(SUBSTRING "${KINDS}" 0 ${last} KINDS)
  lj_set(KINDS "${KINDS}")
  math(EXPR LEVEL "${LEVEL} - 1")
  lj_set(LEVEL ${LEVEL})
  math(EXPR width "${LEVEL} * 4")
  string(REPEAT " " ${width} indent)
  lj_emit("${closer},\n" "\n${indent}${closer}")
  lj_set(COMMA 1)
endfunction()

# Adds a member "pad" with a plain text long enough that the writer's text
# is then target bytes long.
function(lj_pad_to target)
  lj_get(USED)
  lj_lead(lead)
  string(LENGTH "${lead}\"pad\": \"\"" overhead)
  math(EXPR fill "${target} - ${USED} - ${overhead}")
  if(fill LESS 0)
    message(FATAL_ERROR "gen_logjson: cannot pad to ${target} from ${USED}")
  endif()
  string(REPEAT "x" ${fill} text)
  lj_plain(pad "\"${text}\"")
endfunction()

# The text that calling probe would add to the writer's output, as a value
# or opening following a value at the current level; nothing is written.
function(lj_measure probe var)
  foreach(p IN ITEMS IN OUT USED LEVEL COMMA KINDS DRY)
    get_property(v_${p} GLOBAL PROPERTY LJ_${p})
  endforeach()
  lj_set(IN "")
  lj_set(OUT "")
  lj_set(COMMA 1)
  lj_set(DRY 1)
  cmake_language(CALL ${probe})
  lj_get(OUT)
  set(${var} "${OUT}" PARENT_SCOPE)
  foreach(p IN ITEMS IN OUT USED LEVEL COMMA KINDS DRY)
    lj_set(${p} "${v_${p}}")
  endforeach()
endfunction()

# Calls probe after padding so that the byte at writer index 'at' is the
# one delta bytes into the first occurrence of 'find' in the probe's text.
function(lj_place at probe find delta)
  lj_measure(${probe} text)
  string(FIND "${text}" "${find}" pos)
  if(pos EQUAL -1)
    message(FATAL_ERROR "gen_logjson: '${find}' is not in ${probe}'s text")
  endif()
  math(EXPR start "${at} - ${pos} - ${delta}")
  lj_pad_to(${start})
  cmake_language(CALL ${probe})
endfunction()

# The probe: one of each kind of piece, at nesting levels 1 to 4.
string(REPEAT "n" 200 long_name)
string(REPEAT "v" 150 v150)
set(probe_long_value "${v150}\\\"${v150}\\\\")
function(probe)
  lj_value("\"probe_number\"" "\"probe_number\"" "-9223372036854775808" "-9223372036854775808")
  lj_plain(probe_true true)
  # q " b \ t <tab> n <newline> r <cr> f <ff> b <backspace> /
  lj_value("\"probe_escapes\"" "\"probe_escapes\""
           "\"q\\\"b\\\\t\\tn\\nr\\rf\\fb\\b\\/\"" "\"q\\\"b\\\\t\\tn\\nr\\rf\\fb\\b/\"")
  lj_open("{" probe_object)
  lj_plain(probe_inner null)
  lj_open("[" probe_array)
  lj_open("[" "")
  lj_value("" "" "\"element\"" "\"element\"")
  lj_open("[" "")
  lj_close()
  lj_close()
  lj_value("" "" "9223372036854775807" "9223372036854775807")
  lj_close()
  lj_open("{" probe_empty)
  lj_close()
  lj_close()
  lj_value("\"probe_${long_name}\"" "\"probe_${long_name}\""
           "\"${probe_long_value}\"" "\"${probe_long_value}\"")
  lj_plain(probe_false false)
endfunction()

# One growth fixture: the growth byte falls delta64 bytes into the first
# occurrence of find64 in the probe's text below 64 KiB, and likewise for
# find128 below 128 KiB.
function(growth_fixture number find64 delta64 find128 delta128)
  lj_start(growth_${number})
  lj_plain(first 1)
  lj_place(65535 probe "${find64}" ${delta64})
  lj_place(131071 probe "${find128}" ${delta128})
  lj_plain(last 2)
  lj_finish()
endfunction()
growth_fixture(01 ",\n" 0                        # the comma ending a line
                  ",\n" 1)                       # the line break
growth_fixture(02 "\n    \"probe_number" 3      # the indentation
                  "\"probe_number\"" 0)          # the opening quote of a name
growth_fixture(03 "\"probe_true\"" 5            # inside a name
                  "\"probe_true\": " 11)         # the closing quote of a name
growth_fixture(04 "\"probe_true\": " 12         # the colon after a name
                  "\"probe_true\": " 13)         # the blank after the colon
growth_fixture(05 ": true" 4                      # inside a literal
                  ": null" 3)
growth_fixture(06 "-9223372036854775808" 10       # inside a number
                  "\"q\\\"" 0)                   # the opening quote of a text
growth_fixture(07 "\"q\\\"" 2                   # first byte of an escape pair
                  "\"q\\\"" 3)                   # second byte of an escape pair
growth_fixture(08 "b/\"" 2                       # the closing quote of a text
                  "\"probe_object\": {" 16)      # the brace opening a named object
growth_fixture(09 "\"probe_array\": [" 4        # the name of an array
                  "\n            [" 13)           # an unnamed array in an array
growth_fixture(10 "[\n                ]" 18      # the closing line of an empty array
                  "\n        ]" 0)                # the line break before a closer
growth_fixture(11 "\n        ]" 9                # a closing bracket
                  "\n    }" 5)                    # a closing brace
growth_fixture(12 "},\n" 1                       # the comma after a closed object
                  "],\n" 1)                       # the comma after a closed array
growth_fixture(13 "\"probe_nnnn" 100             # inside a long name
                  "vvv\\\"" 3)                    # an escape pair in a long text

# Values and names longer than the first buffer and its double: each grows
# the buffer inside itself.
lj_start(growth_long_items)
string(REPEAT "a" 32768 a32k)
string(REPEAT "b" 32768 b32k)
lj_value("\"text_past_64k\"" "\"text_past_64k\""
         "\"${a32k}\\\"${b32k}\"" "\"${a32k}\\\"${b32k}\"")
string(REPEAT "n" 65537 name64k)
lj_open("{" "${name64k}")
lj_plain(inside_long_name 1)
lj_close()
string(REPEAT "c" 131073 c128k)
lj_plain(text_past_128k "\"${c128k}\"")
string(REPEAT "e" 440 e440)
lj_open("[" array_past_128k)
foreach(i RANGE 299)
  lj_value("" "" "\"${i} ${e440}\"" "\"${i} ${e440}\"")
endforeach()
lj_close()
lj_plain(after_long_items true)
lj_finish()

# The deepest nesting the parser allows: the top-level object, 31 named
# objects and 32 arrays make 64 open at once.  The deepest lines are placed
# so that an indentation of 256 blanks takes the first growth, a closing
# line the second.
function(deep_nest)
  foreach(i RANGE 1 31)
    lj_open("{" "object_${i}")
  endforeach()
  lj_open("[" array_1)
  foreach(i RANGE 2 32)
    lj_open("[" "")
  endforeach()
  lj_value("" "" "\"deepest \\\"text\\\"\"" "\"deepest \\\"text\\\"\"")
  lj_value("" "" "-9223372036854775808" "-9223372036854775808")
  lj_value("" "" "9223372036854775807" "9223372036854775807")
  lj_value("" "" "true" "true")
  lj_value("" "" "null" "null")
  foreach(i RANGE 1 63)
    lj_close()
  endforeach()
endfunction()
string(REPEAT " " 256 indent256)
string(REPEAT " " 248 indent248)
lj_start(deepest_nesting)
lj_plain(before 1)
lj_place(65535 deep_nest "\n${indent256}\"deepest" 100)
lj_place(131071 deep_nest "\n${indent248}]" 200)
lj_plain(after 2)
lj_finish()

# An event-log description as the log writes it, grown long: thousands of
# arguments and environment entries, with escapes here and there.
lj_start(long_description)
lj_open("{" timestamp)
lj_plain(seconds 1670000000)
lj_plain(nanoseconds 123456789)
lj_close()
lj_plain(columns 80)
string(REPEAT "/very/long/path" 20 long_path)
lj_plain(command "\"${long_path}/command\"")
lj_plain(dumper true)
lj_plain(lines 24)
lj_open("[" runargv)
lj_value("" "" "\"command\"" "\"command\"")
foreach(i RANGE 1 2000)
  lj_value("" "" "\"--option-${i}=a \\\"quoted\\\" value with a\\\\backslash\""
                 "\"--option-${i}=a \\\"quoted\\\" value with a\\\\backslash\"")
endforeach()
lj_close()
lj_plain(runcwd "\"/home/alice/src\"")
lj_open("[" runenv)
foreach(i RANGE 1 3000)
  lj_value("" "" "\"VARIABLE_${i}=/usr/local/bin:/usr/bin:/bin\\ttab\"" 
                 "\"VARIABLE_${i}=/usr/local/bin:/usr/bin:/bin\\ttab\"")
endforeach()
lj_close()
lj_plain(rungid 0)
lj_plain(rungroup "\"wheel\"")
lj_plain(runuid 0)
lj_plain(runuser "\"root\"")
lj_plain(submitcwd "\"/home/alice\"")
lj_plain(submithost "\"build-01\"")
lj_plain(submituser "\"alice\"")
lj_plain(ttyname "\"/dev/pts/3\"")
lj_finish()
