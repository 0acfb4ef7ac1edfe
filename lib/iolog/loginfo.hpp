// Internal interface of the event-log record reader, shared with its tests.
#pragma once

#include <vesk/iolog.h>

// Stores the members of the first top-level object under root into li and
// then rebuilds the full command line.  Returns false, with the reason
// logged (and, for a missing or wrong top-level item or exhausted memory,
// warned), when there is no top-level object, a member has no name or the
// wrong type, or a store is refused; li keeps what was stored before.
bool iolog_parse_json_object(struct json_container *root, struct iolog_loginfo *li) noexcept;
