/* SPDX-License-Identifier: MIT */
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

/* One parsed value; name and string are owned by the item, each a heap
 * allocation of its own (json_array_to_strvec hands strings out to be freed
 * with free).  Every item has the full size, whatever its type, so it may be
 * copied or cleared whole; items are the parser's to allocate and
 * free_json_items' to release. */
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
VESK_API bool iolog_parse_json(FILE *fp, const char *filename, struct json_container *root)
    VESK_NOEXCEPT VESK_NAME(iolog_parse_json);
/* Releases every item of items, recursively; the list is left empty. */
VESK_API void free_json_items(struct json_item_list *items) VESK_NOEXCEPT
    VESK_NAME(free_json_items);
/* Moves the texts of an array of strings into a new null-terminated vector
 * owned by the caller (items keep null strings), or returns null. */
VESK_API char **json_array_to_strvec(struct json_container *array) VESK_NOEXCEPT
    VESK_NAME(json_array_to_strvec);

/* Writes the items of object in order through the writer: each scalar as a
 * value, each object or array opened, walked and closed, with the items'
 * names (null for array elements).  Returns false after a warning on
 * standard error: "unsupported JSON type %d" for an item the writer cannot
 * take (JSON_ID among them), or "json_print_object: unable to allocate
 * memory" when a writer call fails.  A failure inside a nested object or
 * array is warned about once. */
VESK_API bool json_print_object(struct vesk_json *jsonc, const struct json_container *object)
    VESK_NOEXCEPT VESK_NAME(json_print_object);

/*
 * Event-log record of one logged command, filled from the I/O log's JSON
 * description.  Texts and vectors are heap allocations owned by the record;
 * a null pointer means "not given".
 */
struct iolog_loginfo {
    char *command;     /* command path, then the full command line */
    char *submitcwd;
    char *runchroot;
    char *runcwd;
    char *rungroup;
    char *runuser;
    char *submithost;
    char *submituser;
    char *ttyname;
    char **runargv;    /* null-terminated */
    char **runenv;     /* null-terminated */
    int64_t timestamp_sec;
    int64_t timestamp_nsec;
    int lines;
    int columns;
    uint32_t runuid;
    uint32_t rungid;
};

/* Makes li empty: every text and vector null, every number 0. */
VESK_API void iolog_loginfo_init(struct iolog_loginfo *li) VESK_NOEXCEPT
    VESK_NAME(iolog_loginfo_init);
/* Releases every text and vector of li and makes it empty again, so it may
 * be filled again or released twice. */
VESK_API void iolog_loginfo_free(struct iolog_loginfo *li) VESK_NOEXCEPT
    VESK_NAME(iolog_loginfo_free);
/* Parses the JSON description read from fp (not closed) and stores the known
 * members of its first top-level object into li, which the caller has
 * initialised; unknown members are skipped, and a value already stored is
 * released before it is replaced.  When command and runargv are both given,
 * command then becomes the full command line: command followed by
 * runargv[1], runargv[2], ..., each after one blank.  Returns false on a
 * parse error, a missing top-level object, an unnamed member, a member of
 * the wrong type, columns or lines outside 1..INT_MAX, or exhausted memory;
 * li then keeps what was stored before the failure.  Either way the caller
 * releases li with iolog_loginfo_free.  filename is used only in messages. */
VESK_API bool iolog_parse_loginfo_json(FILE *fp, const char *filename, struct iolog_loginfo *li)
    VESK_NOEXCEPT VESK_NAME(iolog_parse_loginfo_json);

#ifdef __cplusplus
}
#endif

#endif /* VESK_IOLOG_H */
