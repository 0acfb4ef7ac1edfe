// SPDX-License-Identifier: MIT
// verify_logjson: parses I/O-log JSON files, writes each back out with the
// JSON writer and compares the text with the file's expected output.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <vesk/iolog.h>
#include <vesk/json.h>
#include <vesk/messages.h>

#include "check_program.hpp"
#include "heap_for_big_input.hpp"
#include "iolog/loginfo.hpp"
#include "read_stream.hpp"
#include "text_comparer.hpp"
#include "util/compat.hpp"

namespace {

constexpr size_t PATH_BUF_SIZE = 4096;

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: %s [-c] input_file ...\n", vesk::compat::getprogname());
    std::exit(EXIT_FAILURE);
}

// One input file and the file its output is compared with: "name.out.ok"
// beside "name.in", or else the input itself.
struct file_pair {
    const char *path;
    read_stream input;
    char expected_name[PATH_BUF_SIZE];
    read_stream expected_own;

    explicit file_pair(const char *p) : path(p), expected_name{} {}
    FILE *expected() const { return expected_own ? expected_own.get() : input.get(); }
    const char *expected_path() const { return expected_own ? expected_name : path; }
};

// Opens the input and its expected output.  False after a warning when the
// input cannot be read, or when its expected-output file is there but
// cannot be opened: only a file that does not exist means there is none.
bool open_files(file_pair &files)
{
    if (!files.input.open(files.path)) {
        vesk_warn_v1("%s", files.path);
        return false;
    }
    const char *dot = std::strrchr(files.path, '.');
    if (dot != nullptr && std::strcmp(dot, ".in") == 0) {
        // A name too long for the buffer is cut to fit.
        std::snprintf(files.expected_name, sizeof(files.expected_name), "%.*s.out.ok",
                      int(dot - files.path), files.path);
        // Taken for missing, a file that could not be opened for another
        // reason (no permission, a loop of links, no descriptor left) would
        // let an input in the printed layout pass against itself.
        if (!files.expected_own.open(files.expected_name) && errno != ENOENT) {
            vesk_warn_v1("%s", files.expected_name);
            return false;
        }
    }
    // Without an expected-output file of its own the input is compared with
    // itself, so it is read twice.  One that cannot be rewound (a pipe, a
    // FIFO) is kept in memory as it is read, and read again from there.
    if (!files.expected_own && !files.input.rewindable() && !files.input.keep_in_memory()) {
        vesk_warn_v1("%s", files.path);
        return false;
    }
    return true;
}

// The item tree of one input, released with the object.
struct parsed_tree {
    json_container root{};
    bool parsed = false;

    parsed_tree() = default;
    parsed_tree(const parsed_tree &) = delete;
    parsed_tree &operator=(const parsed_tree &) = delete;
    ~parsed_tree()
    {
        if (parsed)
            free_json_items(&root.items);
    }
};

// A writer in the layout the expected outputs use, released with the
// object.
struct indented_writer {
    vesk_json json{};
    bool ready = false;

    indented_writer() : ready(vesk_json_init_v1(&json, 4, false, true)) {}
    indented_writer(const indented_writer &) = delete;
    indented_writer &operator=(const indented_writer &) = delete;
    ~indented_writer()
    {
        if (ready)
            vesk_json_free_v1(&json);
    }
};

// Writes the object's members and compares the text with the expected
// output.  Without -c the text is compared in parts as it is written;
// with -c the writer keeps it whole, to be printed after the report.
// False when the walk fails (it has warned) or the text differs (reported).
bool write_and_compare(indented_writer &out, const json_item *object, const file_pair &files,
                       bool print)
{
    FILE *expected = files.expected();
    std::rewind(expected);
    text_comparer cmp(expected, files.expected_path());
    if (!print)
        vesk_json_set_sink_v1(&out.json, text_comparer::sink, &cmp);
    if (!json_print_object(&out.json, &object->u.child))
        return false;
    vesk_json_flush_v1(&out.json);
    if (print)
        cmp.feed({vesk_json_get_buf_v1(&out.json), vesk_json_get_len_v1(&out.json)});
    cmp.finish();
    cmp.report();
    if (print) {
        std::printf("{%s\n}\n", vesk_json_get_buf_v1(&out.json));
        std::fflush(stdout);
    }
    return cmp.same();
}

// Checks one input file; true when it passes.
bool check_file(const char *path, bool print)
{
    // Released last, after the writer's and the streams' buffers (see
    // heap_for_big_input).
    parsed_tree tree;
    indented_writer out;
    if (!out.ready)
        return false;
    file_pair files(path);
    if (!open_files(files))
        return false;
    heap_for_big_input(fileno(files.input.get()));
    if (!iolog_parse_json(files.input.get(), path, &tree.root))
        return false;
    tree.parsed = true;
    const json_item *top = iolog_json_top_object(&tree.root);
    if (top == nullptr)
        return false;
    return write_and_compare(out, top, files, print);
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
