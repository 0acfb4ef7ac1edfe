/* SPDX-License-Identifier: MIT */
/*
 * JSON writer: builds indented or compact JSON text in a buffer, one call
 * per value, object or array, and keeps it there or hands it to a sink as
 * it goes.  Also the JSON type codes shared with the I/O-log parser.
 */
#ifndef VESK_JSON_H
#define VESK_JSON_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <vesk/messages.h>

#ifdef __cplusplus
extern "C" {
#endif

/* JSON type codes; the numbers appear in messages. */
#define JSON_STRING 0
#define JSON_ID 1
#define JSON_NUMBER 2
#define JSON_OBJECT 3
#define JSON_ARRAY 4
#define JSON_BOOL 5
#define JSON_NULL 6

/* The largest indent that vesk_json_init_v1 takes. */
#define VESK_JSON_INDENT_MAX 1024

/* Receives text from a writer: len bytes at text, the next part of the
 * whole, valid only during the call.  closure is the caller's, as given to
 * vesk_json_set_sink_v1.  A sink keeps its own errors (the writer goes on)
 * and must not call the writer that called it. */
typedef void (*vesk_json_sink)(const char *text, size_t len, void *closure);

/* Writer state, owned by the caller. */
struct vesk_json {
    char *buf;
    uint32_t used;
    uint32_t size;
    int indent_level;
    int indent_step;
    bool compact;
    bool nomem_fatal;
    bool need_comma;
    vesk_json_sink sink;
    void *sink_closure;
};

/* One scalar handed to the writer; string is borrowed. */
struct json_value {
    int type;
    union {
        const char *string;
        uint32_t id;
        int64_t number;
        bool boolean;
    } u;
};

/*
 * Every writing call below (open, close, add) returns true when it wrote all
 * its text.  Memory is the only thing that can run out: with nomem_fatal the
 * process ends with a message instead; without it the call returns false and
 * keeps what it wrote before the buffer failed to grow (a comma and a line
 * break, say), so the text is then incomplete and the writer is best freed.
 * Names and string values are copied; the caller keeps ownership of them.
 * On a writer that holds no buffer (its init was refused, or it was freed)
 * every writing call returns false with errno EINVAL and touches no memory;
 * flush and free do nothing there.
 */

/* Sets up jsonc, owned by the caller, with an empty text in a 64 KiB buffer
 * and no sink; indent is the first level's indentation and the step of each
 * deeper one, compact writes no line breaks or blanks.  False, with errno
 * EINVAL and jsonc zeroed, for an indent below 0 or above
 * VESK_JSON_INDENT_MAX, whatever nomem_fatal says; false also when the
 * buffer cannot be allocated and nomem_fatal is false (with nomem_fatal the
 * process ends).  Free with vesk_json_free_v1 after a successful init. */
VESK_API bool vesk_json_init_v1(struct vesk_json *jsonc, int indent, bool compact, bool nomem_fatal)
    VESK_NOEXCEPT;
/* Makes sink the receiver of the text, from the next writing call on:
 * whenever the next piece does not fit in the buffer, the text written so
 * far is handed to sink and the buffer starts again empty, so it stays at
 * its first 64 KiB unless a single piece needs more; vesk_json_flush_v1
 * hands over the rest.  The text a sink receives, part after part, is the
 * text the writer would have kept without one.  A null sink keeps the text
 * in the buffer again. */
VESK_API void vesk_json_set_sink_v1(struct vesk_json *jsonc, vesk_json_sink sink, void *closure)
    VESK_NOEXCEPT;
/* Hands the text not yet handed over to the sink, if any, and empties the
 * buffer; call it when the writing is done.  Without a sink it does
 * nothing. */
VESK_API void vesk_json_flush_v1(struct vesk_json *jsonc) VESK_NOEXCEPT;
/* Releases the buffer and zeroes the state; the text is gone. */
VESK_API void vesk_json_free_v1(struct vesk_json *jsonc) VESK_NOEXCEPT;
/* Writes a comma when a value came before at this level, a line break and
 * the indentation (neither when compact), then "name": { (a bare { when
 * name is null); what follows goes one level deeper, until the close. */
VESK_API bool vesk_json_open_object_v1(struct vesk_json *jsonc, const char *name) VESK_NOEXCEPT;
/* Writes } on a line of its own, back at the enclosing level. */
VESK_API bool vesk_json_close_object_v1(struct vesk_json *jsonc) VESK_NOEXCEPT;
/* As vesk_json_open_object_v1, with [. */
VESK_API bool vesk_json_open_array_v1(struct vesk_json *jsonc, const char *name) VESK_NOEXCEPT;
/* As vesk_json_close_object_v1, with ]. */
VESK_API bool vesk_json_close_array_v1(struct vesk_json *jsonc) VESK_NOEXCEPT;
/* Writes the comma and line break as an open does, then "name": value (the
 * value alone when name is null); strings are quoted and escaped.  A JSON_OBJECT or
 * JSON_ARRAY value is a caller error that ends the process; any other
 * unknown type writes no value. */
VESK_API bool vesk_json_add_value_v1(struct vesk_json *jsonc, const char *name,
                                     const struct json_value *value) VESK_NOEXCEPT;
/* As vesk_json_add_value_v1, enclosed in braces on the same line:
 * { name: value }. */
VESK_API bool vesk_json_add_value_in_braces_v1(struct vesk_json *jsonc, const char *name,
                                               const struct json_value *value) VESK_NOEXCEPT;
/* The text so far (with a sink: the text not yet handed over),
 * NUL-terminated; the buffer itself, owned by the writer: do not free it.
 * It moves when it grows, so the pointer is good until the next writing
 * call or vesk_json_free_v1. */
VESK_API char *vesk_json_get_buf_v1(struct vesk_json *jsonc) VESK_NOEXCEPT;
/* The length of that text, without the NUL. */
VESK_API uint32_t vesk_json_get_len_v1(struct vesk_json *jsonc) VESK_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* VESK_JSON_H */
