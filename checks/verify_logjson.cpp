// verify_logjson: parses I/O-log JSON files, writes each back out with the
// JSON writer and compares the text with the file's expected output.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

#include <vesk/iolog.h>
#include <vesk/json.h>
#include <vesk/messages.h>

namespace {

constexpr size_t PATH_BUF_SIZE = 4096;

struct file_closer {
    void operator()(FILE *fp) const { std::fclose(fp); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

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
        if (parsed)
            free_json_items(&root.items);
        if (json_ready)
            vesk_json_free_v1(&json);
    }
};

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: %s [-c] input_file ...\n", getprogname());
    std::exit(EXIT_FAILURE);
}

bool json_print_object(vesk_json *json, const json_container *object);

// Feeds one item to the writer.  False after a warning, or quietly when a
// nested walk has already warned.
bool print_item(vesk_json *json, const json_item *item)
{
    json_value value{};
    bool ok = false;
    switch (item->type) {
    case JSON_STRING:
        value.type = JSON_STRING;
        value.u.string = item->u.string;
        ok = vesk_json_add_value_v1(json, item->name, &value);
        break;
    case JSON_NUMBER:
        value.type = JSON_NUMBER;
        value.u.number = item->u.number;
        ok = vesk_json_add_value_v1(json, item->name, &value);
        break;
    case JSON_BOOL:
        value.type = JSON_BOOL;
        value.u.boolean = item->u.boolean;
        ok = vesk_json_add_value_v1(json, item->name, &value);
        break;
    case JSON_NULL:
        value.type = JSON_NULL;
        ok = vesk_json_add_value_v1(json, item->name, &value);
        break;
    case JSON_OBJECT:
        if (!vesk_json_open_object_v1(json, item->name))
            break;
        if (!json_print_object(json, &item->u.child))
            return false;
        ok = vesk_json_close_object_v1(json);
        break;
    case JSON_ARRAY:
        if (!vesk_json_open_array_v1(json, item->name))
            break;
        if (!json_print_object(json, &item->u.child))
            return false;
        ok = vesk_json_close_array_v1(json);
        break;
    default:
        vesk_warnx_v1("unsupported JSON type %d", item->type);
        return false;
    }
    if (!ok)
        vesk_warnx_v1("%s: %s", "json_print_object", "unable to allocate memory");
    return ok;
}

// Writes the items of object, in order, through the writer.
bool json_print_object(vesk_json *json, const json_container *object)
{
    for (const json_item *item = object->items.first; item != nullptr; item = item->next) {
        if (!print_item(json, item))
            return false;
    }
    return true;
}

// Compares the expected-output file, line by line, with the generated text.
// Reports the first difference in three lines on standard error.
bool compare_text(FILE *expected, const char *expected_name, const char *text)
{
    char *line = nullptr;
    size_t line_size = 0;
    const char *cp = text;
    unsigned int lineno = 0;
    bool same = true;
    ssize_t len;
    while ((len = getdelim(&line, &line_size, '\n', expected)) != -1) {
        lineno++;
        if (lineno == 1 && std::strcmp(line, "{\n") == 0)
            continue;
        if (*cp == '\0' && std::strcmp(line, "}\n") == 0)
            continue;
        if (*cp == '\n')
            cp++;
        size_t n = size_t(len);
        if (n > 0 && line[n - 1] == '\n')
            n--;
        if (std::strncmp(line, cp, n) != 0) {
            std::fprintf(stderr, "%s: mismatch on line %u\n", expected_name, lineno);
            std::fprintf(stderr, "expected: %s", line);
            std::fprintf(stderr, "got     : %.*s\n", n > INT_MAX ? INT_MAX : int(n), cp);
            same = false;
            break;
        }
        // A NUL inside the line can match the end of the text early; the
        // cursor never passes that end.
        cp += strnlen(cp, n);
    }
    std::free(line);
    return same;
}

// Opens the expected output of path: "name.out.ok" beside "name.in".
// Returns null when path has no ".in" suffix or that file cannot be read.
file_ptr open_expected(const char *path, char (&name)[PATH_BUF_SIZE])
{
    const char *dot = std::strrchr(path, '.');
    if (dot == nullptr || std::strcmp(dot, ".in") != 0)
        return nullptr;
    // A name too long for the buffer is cut to fit.
    std::snprintf(name, sizeof(name), "%.*s.out.ok", int(dot - path), path);
    return file_ptr(std::fopen(name, "r"));
}

// Checks one input file; true when it passes.
bool check_file(const char *path, bool print)
{
    file_state st;
    if (!vesk_json_init_v1(&st.json, 4, false, true))
        return false;
    st.json_ready = true;

    file_ptr in(std::fopen(path, "r"));
    if (!in) {
        vesk_warn_v1("%s", path);
        return false;
    }
    if (!iolog_parse_json(in.get(), path, &st.root))
        return false;
    st.parsed = true;

    const json_item *top = st.root.items.first;
    if (top == nullptr) {
        // An empty or blank file holds no description at all.
        vesk_warnx_v1("missing JSON_OBJECT");
        return false;
    }
    if (top->type != JSON_OBJECT) {
        vesk_warnx_v1("expected JSON_OBJECT, got %d", top->type);
        return false;
    }
    if (!json_print_object(&st.json, &top->u.child))
        return false;

    char expected_name[PATH_BUF_SIZE];
    file_ptr expected_owned = open_expected(path, expected_name);
    FILE *expected = expected_owned ? expected_owned.get() : in.get();
    const char *name = expected_owned ? expected_name : path;
    std::rewind(expected);
    const bool same = compare_text(expected, name, vesk_json_get_buf_v1(&st.json));

    if (print) {
        std::printf("{%s\n}\n", vesk_json_get_buf_v1(&st.json));
        std::fflush(stdout);
    }
    return same;
}

} // namespace

int main(int argc, char *argv[])
{
    vesk_progname_init_v1(argc < 1 ? "verify_logjson" : argv[0]);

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
