/*
 * JSON writer: builds indented or compact JSON text in a growing buffer,
 * one call per value, object or array.  Also the JSON type codes shared with
 * the I/O-log parser.
 */
#ifndef VESK_JSON_H
#define VESK_JSON_H

#include <stdbool.h>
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

/* Sets up jsonc with a 64 KiB buffer.  False only when that cannot be
 * allocated and nomem_fatal is false (with nomem_fatal the process ends). */
bool vesk_json_init_v1(struct vesk_json *jsonc, int indent, bool compact, bool nomem_fatal)
    VESK_NOEXCEPT;
/* Releases the buffer and zeroes the state. */
void vesk_json_free_v1(struct vesk_json *jsonc) VESK_NOEXCEPT;
bool vesk_json_open_object_v1(struct vesk_json *jsonc, const char *name) VESK_NOEXCEPT;
bool vesk_json_close_object_v1(struct vesk_json *jsonc) VESK_NOEXCEPT;
bool vesk_json_open_array_v1(struct vesk_json *jsonc, const char *name) VESK_NOEXCEPT;
bool vesk_json_close_array_v1(struct vesk_json *jsonc) VESK_NOEXCEPT;
/* Writes name: value.  A JSON_OBJECT or JSON_ARRAY value is a fatal error. */
bool vesk_json_add_value_v1(struct vesk_json *jsonc, const char *name,
                            const struct json_value *value) VESK_NOEXCEPT;
/* Writes { name: value } on one line. */
bool vesk_json_add_value_in_braces_v1(struct vesk_json *jsonc, const char *name,
                                      const struct json_value *value) VESK_NOEXCEPT;
/* The text so far; owned by the writer, valid until the next write. */
char *vesk_json_get_buf_v1(struct vesk_json *jsonc) VESK_NOEXCEPT;
uint32_t vesk_json_get_len_v1(struct vesk_json *jsonc) VESK_NOEXCEPT;
/* Removes the first len bytes of the text (all of it when len is the
 * length or more), for a caller that has consumed them; what follows moves
 * to the start of the buffer, and writing goes on after it as before. */
void vesk_json_drop_text_v1(struct vesk_json *jsonc, uint32_t len) VESK_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* VESK_JSON_H */
