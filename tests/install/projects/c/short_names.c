/* SPDX-License-Identifier: MIT */
/* Functions of this program's own under every short name the package's
 * headers declare (and the names its private code uses), as a program
 * whose code base has its own hexchar or disable_execute would.  This
 * file does not include the package's headers: there the names are the
 * package's.  The libraries must neither clash with these (a static
 * link fails on a second definition) nor call them in place of their own
 * (a shared library could): each but one ends the program, and
 * disable_execute and preload_dso hand back the environment unchanged,
 * which would let a command the libraries must block run unblocked. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

struct json_container;
struct json_item;
struct json_item_list;
struct json_stack;
struct iolog_loginfo;
struct vesk_json;

static void not_ours(const char *name)
{
    fprintf(stderr, "the library called this program's own %s\n", name);
    abort();
}

char **disable_execute(char *envp[], const char *dso)
{
    (void)dso;
    return envp;
}

char **preload_dso(char *envp[], const char *dso)
{
    (void)dso;
    return envp;
}

int hexchar(const char *s)
{
    (void)s;
    return 0x42;
}

int get_net_ifs(char **addrinfo)
{
    (void)addrinfo;
    not_ours("get_net_ifs");
    return -1;
}

char *get_process_ttyname(char *name, size_t namelen)
{
    (void)name;
    (void)namelen;
    not_ours("get_process_ttyname");
    return NULL;
}

bool iolog_parse_json(FILE *fp, const char *filename, struct json_container *root)
{
    (void)fp;
    (void)filename;
    (void)root;
    not_ours("iolog_parse_json");
    return false;
}

void free_json_items(struct json_item_list *items)
{
    (void)items;
    not_ours("free_json_items");
}

char **json_array_to_strvec(struct json_container *array)
{
    (void)array;
    not_ours("json_array_to_strvec");
    return NULL;
}

bool json_print_object(struct vesk_json *jsonc, const struct json_container *object)
{
    (void)jsonc;
    (void)object;
    not_ours("json_print_object");
    return false;
}

void iolog_loginfo_init(struct iolog_loginfo *li)
{
    (void)li;
    not_ours("iolog_loginfo_init");
}

void iolog_loginfo_free(struct iolog_loginfo *li)
{
    (void)li;
    not_ours("iolog_loginfo_free");
}

bool iolog_parse_loginfo_json(FILE *fp, const char *filename, struct iolog_loginfo *li)
{
    (void)fp;
    (void)filename;
    (void)li;
    not_ours("iolog_parse_loginfo_json");
    return false;
}

/* The parser's and the record reader's private steps. */
struct json_item *new_json_item(int type, char *name, uint32_t lineno)
{
    (void)type;
    (void)name;
    (void)lineno;
    not_ours("new_json_item");
    return NULL;
}

struct json_container *json_stack_push(struct json_stack *stack, struct json_container *cur,
                                       int type, char *name, uint32_t lineno)
{
    (void)stack;
    (void)cur;
    (void)type;
    (void)name;
    (void)lineno;
    not_ours("json_stack_push");
    return NULL;
}

char *json_parse_string(char **strp)
{
    (void)strp;
    not_ours("json_parse_string");
    return NULL;
}

struct json_item *iolog_json_top_object(struct json_container *root)
{
    (void)root;
    not_ours("iolog_json_top_object");
    return NULL;
}

bool iolog_parse_json_object(struct json_container *root, struct iolog_loginfo *li)
{
    (void)root;
    (void)li;
    not_ours("iolog_parse_json_object");
    return false;
}

/* For the program's main, which sees the package's hexchar: this one. */
int own_hexchar(const char *s)
{
    return hexchar(s);
}
