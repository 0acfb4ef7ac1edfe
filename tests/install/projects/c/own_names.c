/* SPDX-License-Identifier: MIT */
#include <stdio.h>
#include <string.h>

#include <vesk/vesk.h>

/* A program with functions of its own under the names of C library
 * functions that some C libraries lack, as C code bases often have:
 * strlcpy and strlcat.  The libraries must link beside them and must not
 * call them in place of their own (here they would count the calls):
 * building the event-log record's command line copies with their own. */
static int own_calls;

size_t strlcpy(char *dst, const char *src, size_t size)
{
    size_t len = strlen(src);
    own_calls++;
    if (size != 0) {
        size_t n = len < size ? len : size - 1;
        memcpy(dst, src, n);
        dst[n] = '\0';
    }
    return len;
}

size_t strlcat(char *dst, const char *src, size_t size)
{
    const char *end = memchr(dst, '\0', size);
    size_t dlen = end != NULL ? (size_t)(end - dst) : size;
    own_calls++;
    if (dlen == size)
        return size + strlen(src);
    return dlen + strlcpy(dst + dlen, src, size - dlen);
}

/* The program name as the library's warnings carry it. */
static char warned_name[64];
static int keep_name(int num_msgs, const struct vesk_conv_message msgs[],
                     struct vesk_conv_reply *replies, struct vesk_conv_callback *callback)
{
    (void)replies;
    (void)callback;
    if (num_msgs > 0)
        snprintf(warned_name, sizeof warned_name, "%s", msgs[0].msg);
    return 0;
}

int main(int argc, char *argv[])
{
    const char *self = argc > 0 ? argv[0] : "own_names";
    char buf[8];
    struct iolog_loginfo li;
    FILE *fp = tmpfile();
    int ok;

    vesk_progname_init_v1(self);
    vesk_warn_set_conv_v1(keep_name);
    vesk_warnx_v1("%s", "named");
    vesk_warn_set_conv_v1(NULL);
    if (strcmp(warned_name, vesk_basename_v1(self)) != 0) {
        printf("the library names this program \"%s\"\n", warned_name);
        return 1;
    }

    if (strlcpy(buf, "own", sizeof buf) != 3 || strlcat(buf, " copy", sizeof buf) != 8 ||
        strcmp(buf, "own cop") != 0 || own_calls != 3) {
        printf("this program's own strlcpy and strlcat were not called\n");
        return 1;
    }

    if (fp == NULL ||
        fputs("{\"command\": \"/bin/echo\", \"runargv\": [\"echo\", \"one\", \"two\"]}\n", fp) < 0 ||
        fseek(fp, 0, SEEK_SET) != 0)
        return 1;
    iolog_loginfo_init(&li);
    ok = iolog_parse_loginfo_json(fp, "description", &li) && li.command != NULL &&
         strcmp(li.command, "/bin/echo one two") == 0;
    iolog_loginfo_free(&li);
    fclose(fp);
    if (!ok) {
        printf("the command line was not built\n");
        return 1;
    }
    if (own_calls != 3) {
        printf("the library called this program's strlcpy or strlcat\n");
        return 1;
    }
    printf("%s: ok, with its own strlcpy and strlcat\n", warned_name);
    return 0;
}
