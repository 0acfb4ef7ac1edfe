// SPDX-License-Identifier: MIT
// verify_logjson: parses I/O-log JSON files, writes each back out with the
// JSON writer and compares the text with the file's expected output.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include <vesk/iolog.h>
#include <vesk/json.h>
#include <vesk/messages.h>

#include "check_program.hpp"
#include "heap_for_big_input.hpp"
#include "iolog/loginfo.hpp"
#include "util/compat.hpp"

namespace {

constexpr size_t PATH_BUF_SIZE = 4096;

// A stream opened for reading with a large buffer of its own, so that the
// lines of a big file come with few system calls.
class read_stream {
public:
    read_stream() = default;
    read_stream(const read_stream &) = delete;
    read_stream &operator=(const read_stream &) = delete;
    ~read_stream() { close(); }

    // Opens path; false (with errno set) when it cannot be opened.
    bool open(const char *path)
    {
        close();
        fp_ = std::fopen(path, "r");
        if (fp_ == nullptr)
            return false;
        buf_ = static_cast<char *>(std::malloc(BUF_SIZE));
        if (buf_ != nullptr)
            std::setvbuf(fp_, buf_, _IOFBF, BUF_SIZE);
        return true;
    }
    FILE *get() const { return fp_; }
    explicit operator bool() const { return fp_ != nullptr; }

    // Whether the stream can be read again from its start: a file can; a
    // pipe, a FIFO or a terminal cannot.
    bool rewindable() const { return lseek(fileno(fp_), 0, SEEK_CUR) != -1; }

    // Reads the rest of the stream into memory and goes on reading from
    // there, where it can be rewound.  False (errno set) when it cannot be
    // read or memory runs short.
    bool keep_in_memory()
    {
        char *text = nullptr;
        size_t len = 0;
        size_t size = 0;
        for (;;) {
            if (len == size) {
                size = size == 0 ? BUF_SIZE : size * 2;
                auto *bigger = static_cast<char *>(std::realloc(text, size));
                if (bigger == nullptr) {
                    std::free(text);
                    errno = ENOMEM;
                    return false;
                }
                text = bigger;
            }
            const size_t n = std::fread(text + len, 1, size - len, fp_);
            len += n;
            if (len < size)
                break;
        }
        if (std::ferror(fp_) != 0) {
            std::free(text);
            return false;
        }
        if (len == 0) {
            // Nothing to keep: the stream reads as empty from its end too.
            std::free(text);
            return true;
        }
        FILE *mem = fmemopen(text, len, "r");
        if (mem == nullptr) {
            std::free(text);
            return false;
        }
        close();
        fp_ = mem;
        kept_ = text;
        return true;
    }

private:
    static constexpr size_t BUF_SIZE = 256 * 1024;

    void close()
    {
        if (fp_ != nullptr)
            std::fclose(fp_);
        std::free(buf_);
        std::free(kept_);
        fp_ = nullptr;
        buf_ = nullptr;
        kept_ = nullptr;
    }

    FILE *fp_ = nullptr;
    char *buf_ = nullptr;
    char *kept_ = nullptr;
};

// The writer and the item tree of one file, released together.
struct file_state {
    vesk_json json{};
    bool json_ready = false;
    json_container root{};
    bool parsed = false;

    file_state() = default;
    file_state(const file_state &) = delete;
    file_state &operator=(const file_state &) = delete;
    ~file_state()
    {
        // The writer's large buffer goes first: freed after the many small
        // items, it would make the allocator merge them all.
        if (json_ready)
            vesk_json_free_v1(&json);
        if (parsed)
            free_json_items(&root.items);
    }
};

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: %s [-c] input_file ...\n", vesk::compat::getprogname());
    std::exit(EXIT_FAILURE);
}

// Compares the expected-output file, line by line, with the generated text:
// the file's first line may be "{", a "}" line after the end of the text is
// skipped, each other line must match the text at the cursor (after one line
// break there) for its length without the newline, and the text may go on
// past the file's end.
//
// The text can be fed as it grows: a line is compared only once the text
// holds every byte that can decide it, and the text before the cursor may
// then be dropped.  The first difference is kept and reported by report(),
// after the whole text has been written, just as when it is compared at
// once.
class text_comparer {
public:
    text_comparer(FILE *expected, const char *name) : expected_(expected), name_(name) {}
    ~text_comparer() { std::free(line_); }
    text_comparer(const text_comparer &) = delete;
    text_comparer &operator=(const text_comparer &) = delete;

    // Compares what it can of text (len bytes, NUL-terminated); final says
    // the text is complete.  Returns how many leading bytes of text will not
    // be looked at again.
    size_t feed(const char *text, size_t len, bool final)
    {
        while (!done_) {
            if (!have_line_) {
                line_len_ = getdelim(&line_, &line_size_, '\n', expected_);
                if (line_len_ == -1) {
                    done_ = true;
                    break;
                }
                lineno_++;
                have_line_ = true;
            }
            size_t n = size_t(line_len_);
            if (n > 0 && line_[n - 1] == '\n')
                n--;
            // The end-of-text test, the line break and n bytes after it.
            if (!final && len - cursor_ < n + 1)
                return cursor_;
            have_line_ = false;
            if (lineno_ == 1 && std::strcmp(line_, "{\n") == 0)
                continue;
            const char *cp = text + cursor_;
            if (*cp == '\0' && std::strcmp(line_, "}\n") == 0)
                continue;
            if (*cp == '\n')
                cp++;
            if (std::strncmp(line_, cp, n) != 0) {
                mismatch_ = true;
                done_ = true;
                report_line_ = lineno_;
                expected_line_ = line_;
                got_.assign(cp, strnlen(cp, n));
                break;
            }
            // A NUL inside the line can match the end of the text early; the
            // cursor never passes that end.
            cursor_ = size_t(cp - text) + strnlen(cp, n);
        }
        return len;
    }
    // The first len bytes of the text were dropped.
    void dropped(size_t len) { cursor_ = cursor_ > len ? cursor_ - len : 0; }
    bool same() const { return !mismatch_; }
    // The mismatch report, three writes on standard error.
    void report() const
    {
        if (!mismatch_)
            return;
        std::fprintf(stderr, "%s: mismatch on line %u\n", name_, report_line_);
        std::fprintf(stderr, "expected: %s", expected_line_.c_str());
        std::fprintf(stderr, "got     : %.*s\n", int(got_.size()), got_.data());
    }

    // Feeds the writer's text and drops from its buffer what is done with,
    // once that is worth the copy, so the buffer stays small.
    void feed_writer(vesk_json *json, bool final)
    {
        const size_t done = feed(vesk_json_get_buf_v1(json), vesk_json_get_len_v1(json), final);
        if (done >= DROP_AT && !final) {
            vesk_json_drop_text_v1(json, uint32_t(done));
            dropped(done);
        }
    }
    // The walk's hook, run after every item: compares the text once enough
    // has piled up.  It only reads the length, straight from the state, as
    // the cheapest test there is.
    static void after_item(vesk_json *json, void *closure)
    {
        auto *self = static_cast<text_comparer *>(closure);
        if (json->used >= DROP_AT + self->cursor_)
            self->feed_writer(json, false);
    }

private:
    static constexpr size_t DROP_AT = size_t{256} * 1024;

    FILE *expected_;
    const char *name_;
    char *line_ = nullptr;
    size_t line_size_ = 0;
    ssize_t line_len_ = 0;
    bool have_line_ = false;
    unsigned int lineno_ = 0;
    size_t cursor_ = 0;
    bool done_ = false;
    bool mismatch_ = false;
    unsigned int report_line_ = 0;
    std::string expected_line_;
    std::string got_;
};

// Opens the expected output of path: "name.out.ok" beside "name.in".
// Returns false when path has no ".in" suffix or that file cannot be read.
bool open_expected(const char *path, char (&name)[PATH_BUF_SIZE], read_stream &expected)
{
    const char *dot = std::strrchr(path, '.');
    if (dot == nullptr || std::strcmp(dot, ".in") != 0)
        return false;
    // A name too long for the buffer is cut to fit.
    std::snprintf(name, sizeof(name), "%.*s.out.ok", int(dot - path), path);
    return expected.open(name);
}

// Checks one input file; true when it passes.
bool check_file(const char *path, bool print)
{
    file_state st;
    if (!vesk_json_init_v1(&st.json, 4, false, true))
        return false;
    st.json_ready = true;

    read_stream in;
    if (!in.open(path)) {
        vesk_warn_v1("%s", path);
        return false;
    }
    char expected_name[PATH_BUF_SIZE];
    read_stream expected_owned;
    open_expected(path, expected_name, expected_owned);
    // Without an expected-output file of its own the input is compared with
    // itself, so it is read twice.  One that cannot be rewound (a pipe, a
    // FIFO) is kept in memory as it is read, and read again from there.
    if (!expected_owned && !in.rewindable() && !in.keep_in_memory()) {
        vesk_warn_v1("%s", path);
        return false;
    }
    heap_for_big_input(fileno(in.get()));
    if (!iolog_parse_json(in.get(), path, &st.root))
        return false;
    st.parsed = true;

    const json_item *top = iolog_json_top_object(&st.root);
    if (top == nullptr)
        return false;
    FILE *expected = expected_owned ? expected_owned.get() : in.get();
    const char *name = expected_owned ? expected_name : path;
    std::rewind(expected);
    text_comparer cmp(expected, name);

    // Without -c nothing needs the whole text at once: it is compared while
    // it is written.
    const bool printed =
        print ? json_print_object(&st.json, &top->u.child)
              : json_print_object_hooked(&st.json, &top->u.child, text_comparer::after_item, &cmp);
    if (!printed)
        return false;
    cmp.feed_writer(&st.json, true);
    cmp.report();

    if (print) {
        std::printf("{%s\n}\n", vesk_json_get_buf_v1(&st.json));
        std::fflush(stdout);
    }
    return cmp.same();
}

} // namespace

int main(int argc, char *argv[])
{
    const char *name = vesk::checks::start_check_program(argc, argv, "verify_logjson");
    if (argc < 1)
        usage();
    // getopt names the program by argv[0] in its own messages: the name
    // the usage line that follows them carries.
    argv[0] = const_cast<char *>(name);

    bool print = false;
    int ch;
    while ((ch = getopt(argc, argv, "c")) != -1) {
        switch (ch) {
        case 'c':
            print = true;
            break;
        default:
            usage();
        }
    }
    argc -= optind;
    argv += optind;
    if (argc < 1)
        usage();

    // Standard output gets its buffer before any tree exists: allocated
    // after one is released, it would make the allocator merge the tree's
    // millions of freed pieces first.  The buffering mode is the usual one.
    static char out_buf[BUFSIZ];
    std::setvbuf(stdout, out_buf, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, sizeof(out_buf));

    int errors = 0;
    for (int i = 0; i < argc; i++) {
        if (!check_file(argv[i], print))
            errors++;
    }
    const int tests = argc;
    std::printf("iolog_json: %d test%s run, %d errors, %d%% success rate\n", tests,
                tests == 1 ? "" : "s", errors, int((long long)(tests - errors) * 100 / tests));
    // Only the low 8 bits of a status reach the parent: 256 failures must
    // not look like success.
    return errors > 255 ? 255 : errors;
}
