/*
 * I/O-log JSON reader: the line-oriented parser and its item tree, and the
 * event-log record filled from an I/O-log description.
 */
#ifndef VESK_IOLOG_H
#define VESK_IOLOG_H

#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#include <vesk/json.h>

#ifdef __cplusplus
extern "C" {
#endif

struct json_item;

/* List of items: the first, and the address of the last item's next field. */
struct json_item_list {
    struct json_item *first;
    struct json_item **last;
};

/* One level of the tree; parent is the owning object or array item, null
 * for the root. */
struct json_container {
    struct json_item *parent;
    struct json_item_list items;
};

/* One parsed value; name and string are owned by the item. */
struct json_item {
    struct json_item *next;
    struct json_item **prev;
    char *name;
    uint32_t lineno;
    int type;
    union {
        struct json_container child;
        char *string;
        int64_t number;
        uint32_t id;
        bool boolean;
    } u;
};

/* Parses fp to its end into root (initialised here).  On failure the error
 * has been reported and root is empty; on success free the tree with
 * free_json_items(&root->items). */
bool iolog_parse_json(FILE *fp, const char *filename, struct json_container *root)
    VESK_NOEXCEPT;
/* Releases every item of items, recursively; the list is left empty. */
void free_json_items(struct json_item_list *items) VESK_NOEXCEPT;
/* Moves the texts of an array of strings into a new null-terminated vector
 * owned by the caller (items keep null strings), or returns null. */
char **json_array_to_strvec(struct json_container *array) VESK_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* VESK_IOLOG_H */
