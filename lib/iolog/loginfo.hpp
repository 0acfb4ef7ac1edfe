// SPDX-License-Identifier: MIT
// Internal interface of the event-log record reader, shared with its tests
// and verify_logjson; as symbols, its functions carry the library's prefix
// (VESK_NAME), so that they take no name a program may have.
#pragma once

#include <vesk/iolog.h>

// The top-level object of a parsed description: the first item under root.
// Returns null after a warning, also put in the debug log: "missing
// JSON_OBJECT" when root holds no item, "expected JSON_OBJECT, got %d" when
// the first item is of another type.
struct json_item *iolog_json_top_object(struct json_container *root) noexcept
    VESK_NAME(iolog_json_top_object);

// Stores the members of the first top-level object under root into li and
// then rebuilds the full command line.  Returns false, with the reason
// logged (and, for a missing or wrong top-level item or exhausted memory,
// warned), when there is no top-level object, a member has no name or the
// wrong type, or a store is refused; li keeps what was stored before.
bool iolog_parse_json_object(struct json_container *root, struct iolog_loginfo *li) noexcept
    VESK_NAME(iolog_parse_json_object);
