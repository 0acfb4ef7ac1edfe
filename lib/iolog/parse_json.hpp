// SPDX-License-Identifier: MIT
// Internals of the I/O-log JSON parser, shared with its tests: the frame
// stack and the steps that build items.  They keep C linkage, as the
// parser's public operations do, and the library's prefix as symbols
// (VESK_NAME), so that they take no name a program may have.
#pragma once

#include <cstdint>

#include <vesk/iolog.h>

// Open objects and arrays may nest this deep, the top-level object included.
inline constexpr uint32_t JSON_STACK_MAX_FRAMES = 64;

extern "C" {

// Where a parse takes its items from: slabs that the tree then owns.
struct json_item_source;

// For each open object or array, the container that was current when it
// opened, so that its close can make that one current again; and where
// the items come from (null: each from a slab of its own).
struct json_stack {
    uint32_t depth;
    uint32_t max_frames;
    struct json_container *frames[JSON_STACK_MAX_FRAMES];
    struct json_item_source *items;
};

// Returns a new item with name (now owned by the item), lineno and type set
// and nothing else initialised, or null after reporting that memory ran out
// (name then stays the caller's).  It comes from a slab of its own, and
// free_json_items releases it as any other.
struct json_item *new_json_item(int type, char *name, uint32_t lineno) noexcept
    VESK_NAME(new_json_item);

// Opens an object or array (type JSON_OBJECT or JSON_ARRAY) named name inside
// cur: appends the new item, records cur in the next frame and returns the
// item's empty child container.  Returns null after reporting a full stack
// or exhausted memory; name then stays the caller's.
struct json_container *json_stack_push(struct json_stack *stack, struct json_container *cur,
                                       int type, char *name, uint32_t lineno) noexcept
    VESK_NAME(json_stack_push);

// Decodes the string whose opening double quote *strp points at, and moves
// *strp past the closing quote and the white space after it.  Returns the
// text (the caller frees it), or null after reporting a string that does not
// close on its line, or exhausted memory.
char *json_parse_string(char **strp) noexcept VESK_NAME(json_parse_string);

} // extern "C"
