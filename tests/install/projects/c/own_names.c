/* SPDX-License-Identifier: MIT */
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vesk/vesk.h>

/* A program with functions of its own under the names of C library
 * functions that some C libraries lack, as C code bases often have:
 * strlcpy and strlcat.  The libraries must link beside them and must not
 * call them in place of their own (here they would count the calls):
 * building the event-log record's command line copies with their own.
 * It is linked with short_names.c too, its own functions under every
 * short name of the package's API, and then checks that the library's
 * exec wrapper still blocks, calling its own helpers and not these. */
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

/* In short_names.c: that file's own hexchar. */
int own_hexchar(const char *s);

/* Runs sh -c 'touch MARK' through vesk_execve with flags in a child and
 * returns whether the mark was made, or -1 when the child could not be
 * had. */
static int leaves_mark(char *mark, int flags)
{
    extern char **environ;
    char *args[] = {"sh", "-c", "touch \"$0\"", NULL, NULL};
    int status;
    pid_t pid;

    args[3] = mark;
    unlink(mark);
    pid = fork();
    if (pid == -1)
        return -1;
    if (pid == 0) {
        vesk_execve(-1, "/bin/sh", args, environ, flags);
        _exit(127);
    }
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return access(mark, F_OK) == 0;
}

/* With the configuration file conf naming the exec-blocking library: the
 * command leaves its mark when run as it is, and none with EXEC_NOEXEC. */
static int blocks(const char *conf, char *mark)
{
    if (vesk_conf_read_v1(conf, CONF_TYPE_PATH) != 1) {
        printf("cannot read %s\n", conf);
        return 0;
    }
    if (leaves_mark(mark, 0) != 1) {
        printf("the command run without blocking did not make %s\n", mark);
        return 0;
    }
    if (leaves_mark(mark, EXEC_NOEXEC) != 0) {
        printf("vesk_execve(..., EXEC_NOEXEC) did not block the command, with %s\n",
               vesk_conf_noexec_path());
        return 0;
    }
    return 1;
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
    if (hexchar("7f") != 0x7f || own_hexchar("7f") != 0x42) {
        printf("the package's hexchar and this program's are not each their own\n");
        return 1;
    }
    /* Given a configuration file and a mark file: blocking. */
    if (argc == 3 && !blocks(argv[1], argv[2]))
        return 1;
    printf("%s: ok, with its own strlcpy, strlcat and short names%s\n", warned_name,
           argc == 3 ? ", blocking" : "");
    return 0;
}
