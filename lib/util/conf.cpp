// SPDX-License-Identifier: MIT
// Front-end configuration: the process-wide state with its built-in values,
// the reader of the configuration file that changes it, and the getters.
//
// Directive keywords, path and setting names and blanks are matched with
// plain ASCII comparisons, so a read behaves as in the "C" locale whatever
// locale the program runs in, without switching the locale of the process.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include <vesk/conf.h>
#include <vesk/util.h>

#include "util/ascii.hpp"
#include "util/conf.hpp"
#include "util/raii.hpp"
#include "util/secure_path.hpp"
#include "util/trace.hpp"
#include "vesk_paths.h"

// Messages shown to the user go through the message lookup of our domain.
#define U_(msg) vesk_warn_lookup_v1("vesk", msg)

using namespace vesk::conf;
using vesk::ascii::equals_ignoring_case;
using vesk::ascii::is_blank;
using vesk::ascii::skip_blanks;
using vesk::ascii::to_lower;
using vesk::file_ptr;
using vesk::malloc_ptr;
using vesk::unique_fd;

namespace {

constexpr const char *BLANKS = " \t";
constexpr uid_t ROOT_UID = 0;

// Whether text begins with word (ignoring case when asked) followed by a
// blank.  A text shorter than word stops at its NUL, which no word holds.
bool starts_with_word(const char *text, std::string_view word, bool ignore_case)
{
    for (size_t i = 0; i < word.size(); i++) {
        const char c = ignore_case ? to_lower(text[i]) : text[i];
        const char w = ignore_case ? to_lower(word[i]) : word[i];
        if (c != w)
            return false;
    }
    return is_blank(text[word.size()]);
}

struct conf_path_entry {
    std::string_view name;
    bool dynamic; // value was set from a file and is ours to free
    const char *value;
};

enum path_row { PATH_ASKPASS, PATH_SESH, PATH_NOEXEC, PATH_PLUGIN_DIR, PATH_DEVSEARCH, PATH_ROWS };

// The built-in rows, also used to restore the table on reset.
constexpr std::array<conf_path_entry, PATH_ROWS> builtin_paths = {{
    {"askpass", false, nullptr},
    {"sesh", false, nullptr},
    {"noexec", false, VESK_NOEXEC_PATH},
    {"plugin_dir", false, VESK_PLUGIN_DIR},
    {"devsearch", false, "/dev/pts:/dev/vt:/dev/term:/dev/zcons:/dev/pty:/dev/"},
}};

// The values of the Set lines.
struct conf_settings {
    bool developer_mode;
    bool disable_coredump;
    bool probe_interfaces;
    int group_source;
    int max_groups; // -1: not set
};

// The built-in values, also used to restore them on reset.
constexpr conf_settings builtin_settings = {
    .developer_mode = false,
    .disable_coredump = true,
    .probe_interfaces = true,
    .group_source = GROUP_SOURCE_ADAPTIVE,
    .max_groups = -1,
};

struct conf_state_type {
    bool updated;
    conf_settings settings;
    conf_debug_list debugging;
    plugin_info_list plugins;
    std::array<conf_path_entry, PATH_ROWS> path_table;
};

conf_state_type conf_state = {
    false,
    builtin_settings,
    {nullptr, &conf_state.debugging.first},
    {nullptr, &conf_state.plugins.first},
    builtin_paths,
};

// Doubly linked lists whose head keeps the last element's forward pointer.
template <typename List, typename Elem> void list_append(List &list, Elem *elem)
{
    elem->entries.next = nullptr;
    elem->entries.prev = list.last;
    *list.last = elem;
    list.last = &elem->entries.next;
}

template <typename List, typename Elem> void list_remove(List &list, Elem *elem)
{
    if (elem->entries.next != nullptr)
        elem->entries.next->entries.prev = elem->entries.prev;
    else
        list.last = elem->entries.prev;
    *elem->entries.prev = elem->entries.next;
}

// A malloc'd copy of the len bytes at text, NUL-terminated, or null.
// Used in place of strndup, whose address-sanitizer interceptor writes
// through the null pointer when the allocation fails.
char *copy_text(const char *text, size_t len)
{
    auto *copy = static_cast<char *>(std::malloc(len + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text, len);
        copy[len] = '\0';
    }
    return copy;
}

int out_of_memory(const char *func)
{
    vesk_warnx_v1(U_("%s: %s"), func, U_("unable to allocate memory"));
    return -1;
}

// The words of an entry, split on runs of blanks.
class word_reader {
  public:
    explicit word_reader(const char *entry) : end_(entry + std::strlen(entry)), last_(entry) {}
    // The next word (its length in *len), or null when none is left.
    const char *next(size_t *len)
    {
        const char *word = vesk_strsplit_v1(nullptr, end_, BLANKS, &last_);
        if (word != nullptr)
            *len = size_t(last_ - word);
        return word;
    }
    const char *position() const { return last_; }

  private:
    const char *end_;
    const char *last_;
};

void free_debug_entry(conf_debug_entry *entry)
{
    std::free(entry->progname);
    while (vesk_debug_file *df = entry->debug_files.first) {
        vesk_debug_file_list_remove(&entry->debug_files, df);
        std::free(df->path);
        std::free(df->settings_text);
        std::free(df);
    }
    std::free(entry);
}

void free_plugin_entry(plugin_entry *entry)
{
    std::free(entry->symbol_name);
    std::free(entry->path);
    vesk::free_strvec(entry->options);
    std::free(entry);
}

conf_debug_entry *find_debug_entry(std::string_view program)
{
    for (conf_debug_entry *e = conf_state.debugging.first; e != nullptr; e = e->entries.next) {
        if (program == e->progname)
            return e;
    }
    return nullptr;
}

// A null-terminated vector of copies of the words of text, or null (errno
// set) when memory runs out.
vesk::strvec_ptr copy_words(const char *text)
{
    size_t count = 0;
    size_t len = 0;
    word_reader counter(text);
    while (counter.next(&len) != nullptr)
        count++;

    vesk::strvec_ptr vec(
        static_cast<char **>(vesk_reallocarray_v1(nullptr, count + 1, sizeof(char *))));
    if (vec == nullptr)
        return nullptr;
    char **slot = vec.get();
    word_reader words(text);
    // A copy that fails leaves a null in its slot, which ends the vector
    // for the free.
    while (const char *word = words.next(&len)) {
        *slot = copy_text(word, len);
        if (*slot++ == nullptr)
            return nullptr;
    }
    *slot = nullptr;
    return vec;
}

using setter_fn = int (*)(const char *, const char *, unsigned int) noexcept;

enum setting_row {
    SET_DEVELOPER_MODE,
    SET_DISABLE_COREDUMP,
    SET_GROUP_SOURCE,
    SET_MAX_GROUPS,
    SET_PROBE_INTERFACES,
    SETTING_ROWS
};

struct conf_setting {
    std::string_view name;
    setter_fn setter;
    bool conf_settings::*flag; // the field of a boolean setting, else null
};
constexpr std::array<conf_setting, SETTING_ROWS> setting_table = {{
    {"developer_mode", set_var_developer_mode, &conf_settings::developer_mode},
    {"disable_coredump", set_var_disable_coredump, &conf_settings::disable_coredump},
    {"group_source", set_var_group_source, nullptr},
    {"max_groups", set_var_max_groups, nullptr},
    {"probe_interfaces", set_var_probe_interfaces, &conf_settings::probe_interfaces},
}};

// The directive in row i is selected by the kind bit 1 << i.
struct conf_directive {
    std::string_view keyword;
    setter_fn parser;
};
constexpr std::array<conf_directive, 4> directive_table = {{
    {"Debug", parse_debug},
    {"Path", parse_path},
    {"Plugin", parse_plugin},
    {"Set", parse_variable},
}};
static_assert(1 << 0 == CONF_TYPE_DEBUG && 1 << 1 == CONF_TYPE_PATH && 1 << 2 == CONF_TYPE_PLUGIN &&
              1 << 3 == CONF_TYPE_SET);

// The setter of the boolean setting in row, run by the public setter func
// (whose name and line the traces carry).  The word is parsed before the
// entry trace.
int set_bool(const char *func, const conf_setting &row, const char *value, const char *file,
             unsigned int lineno, vesk::source_location at = vesk::source_location::current())
{
    const int val = vesk_strtobool_v1(value);
    vesk::trace tr(func, VESK_DEBUG_UTIL, at);
    if (val == -1) {
        vesk_warnx_v1(U_("invalid value for %s \"%s\" in %s, line %u"), row.name.data(), value,
                      file, lineno);
        return tr.ret_bool(false);
    }
    conf_state.settings.*row.flag = val != 0;
    return tr.ret_bool(true);
}

// Reports why the default file failed its security check (code is a
// SECURE_PATH result, st the file's status when it could be had).
void report_insecure(const char *path, int code, const struct stat &st)
{
    switch (code) {
    case SECURE_PATH_MISSING:
        // A missing file is normal; other failures matter only to root,
        // who is the one that would read it.
        if (errno != ENOENT && geteuid() == ROOT_UID)
            vesk_warn_v1(U_("unable to stat %s"), path);
        break;
    case SECURE_PATH_BAD_TYPE:
        vesk_warnx_v1(U_("%s is not a regular file"), path);
        break;
    case SECURE_PATH_WRONG_OWNER:
        vesk_warnx_v1(U_("%s is owned by uid %u, should be %u"), path, unsigned(st.st_uid),
                      unsigned(ROOT_UID));
        break;
    case SECURE_PATH_WORLD_WRITABLE:
        vesk_warnx_v1(U_("%s is world writable"), path);
        break;
    case SECURE_PATH_GROUP_WRITABLE:
        vesk_warnx_v1(U_("%s is group writable"), path);
        break;
    default:
        break;
    }
}

void report_open_failure(const char *path)
{
    if (errno != ENOENT && geteuid() == ROOT_UID)
        vesk_warn_v1(U_("unable to open %s"), path);
}

// Reports that the file could not be read to its end, errno saying why: a
// line too long for memory, or a read error.  Returns -1.
int read_failure(const char *path)
{
    if (errno == ENOMEM)
        return out_of_memory("vesk_conf_read_v1");
    vesk_warn_v1(U_("unable to read %s"), path);
    return -1;
}

// Opens the configuration file for reading, or returns null after the
// matching message.  The default file (checked) was examined by name before;
// the object actually opened is checked again, since the name may have been
// pointed elsewhere in between, and it is opened without blocking so that a
// FIFO put in its place cannot hold the reader up.  A directory cannot be
// read as a configuration file and counts as one that cannot be opened.
file_ptr open_conf(const char *path, bool checked)
{
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
    if (checked)
        flags |= O_NONBLOCK;
    unique_fd fd(open(path, flags));
    struct stat st;
    if (fd.get() == -1 || fstat(fd.get(), &st) != 0) {
        report_open_failure(path);
        return nullptr;
    }
    if (checked) {
        const int code = vesk::secure_status(st, S_IFREG, ROOT_UID, gid_t(-1));
        if (code != SECURE_PATH_OK) {
            report_insecure(path, code, st);
            return nullptr;
        }
        fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    } else if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        report_open_failure(path);
        return nullptr;
    }
    file_ptr fp(fdopen(fd.get(), "r"));
    if (fp == nullptr) {
        report_open_failure(path);
        return nullptr;
    }
    fd.release(); // the stream closes it now
    return fp;
}

// Runs the directive on one non-empty logical line.  Returns the parser's
// result, or 0 for a line that is skipped.
int parse_line(const char *line, const char *file, unsigned int lineno, int kinds)
{
    for (size_t i = 0; i < directive_table.size(); i++) {
        const conf_directive &d = directive_table[i];
        if (!starts_with_word(line, d.keyword, true))
            continue;
        if ((kinds & (1 << i)) == 0)
            return 0;
        return d.parser(skip_blanks(line + d.keyword.size()), file, lineno);
    }
    vesk_debug_printf2_v1(__func__, "", __LINE__, VESK_DEBUG_WARN | VESK_DEBUG_UTIL,
                          "%s: %s:%u: unsupported entry: %s", "vesk_conf_read_v1", file, lineno,
                          line);
    return 0;
}

} // namespace

/*
 * Directive parsers.
 */

// Sample: Debug vesk /var/log/vesk_debug all@debug
int vesk::conf::parse_debug(const char *entry, const char *, unsigned int) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    word_reader words(entry);
    size_t prog_len = 0;
    size_t path_len = 0;
    size_t unused = 0;
    const char *program = words.next(&prog_len);
    const char *path = program != nullptr ? words.next(&path_len) : nullptr;
    const char *settings = path != nullptr ? words.next(&unused) : nullptr;
    if (settings == nullptr)
        return tr.ret_int(0);

    conf_debug_entry *de = find_debug_entry(std::string_view(program, prog_len));
    if (de == nullptr) {
        malloc_ptr<conf_debug_entry> fresh(
            static_cast<conf_debug_entry *>(std::calloc(1, sizeof(conf_debug_entry))));
        if (fresh != nullptr)
            fresh->progname = copy_text(program, prog_len);
        if (fresh == nullptr || fresh->progname == nullptr)
            return tr.ret_int(out_of_memory("parse_debug"));
        vesk_debug_file_list_init(&fresh->debug_files);
        de = fresh.release();
        list_append(conf_state.debugging, de);
    }

    malloc_ptr<vesk_debug_file> df(
        static_cast<vesk_debug_file *>(std::calloc(1, sizeof(vesk_debug_file))));
    malloc_ptr<char> df_path(copy_text(path, path_len));
    malloc_ptr<char> df_settings(copy_text(settings, std::strlen(settings)));
    if (df == nullptr || df_path == nullptr || df_settings == nullptr)
        return tr.ret_int(out_of_memory("parse_debug"));
    df->path = df_path.release();
    df->settings_text = df_settings.release();
    vesk_debug_file_list_append(&de->debug_files, df.release());
    return tr.ret_int(1);
}

// Sample: Path noexec /usr/libexec/vesk/vesk_noexec.so
int vesk::conf::parse_path(const char *entry, const char *file, unsigned int lineno) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    word_reader words(entry);
    size_t name_len = 0;
    size_t unused = 0;
    const char *name = words.next(&name_len);
    if (name == nullptr) {
        vesk_warnx_v1(U_("invalid Path value \"%s\" in %s, line %u"), entry, file, lineno);
        return tr.ret_int(0);
    }
    // The value is the rest of the line, blanks included.
    const char *value = words.next(&unused);

    conf_path_entry *row = nullptr;
    for (conf_path_entry &r : conf_state.path_table) {
        if (equals_ignoring_case(r.name, std::string_view(name, name_len))) {
            row = &r;
            break;
        }
    }
    if (row == nullptr) {
        vesk_debug_printf2_v1(__func__, "", __LINE__, VESK_DEBUG_WARN | VESK_DEBUG_UTIL,
                              "%s: %s:%u: unknown path %s", "parse_path", file, lineno, entry);
        return tr.ret_int(0);
    }

    char *copy = nullptr;
    if (value != nullptr) {
        copy = copy_text(value, std::strlen(value));
        if (copy == nullptr)
            return tr.ret_int(out_of_memory("parse_path"));
    }
    if (row->dynamic)
        std::free(const_cast<char *>(row->value));
    row->value = copy;
    row->dynamic = true;
    vesk_debug_printf2_v1(__func__, "", __LINE__, VESK_DEBUG_INFO | VESK_DEBUG_UTIL,
                          "%s: %s:%u: Path %s %s", "parse_path", file, lineno, row->name.data(),
                          copy != nullptr ? copy : "(none)");
    return tr.ret_int(1);
}

// Sample: Plugin policy_plugin vesk_policy.so opt1=x opt2=y
int vesk::conf::parse_plugin(const char *entry, const char *, unsigned int lineno) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    word_reader words(entry);
    size_t symbol_len = 0;
    size_t path_len = 0;
    const char *symbol = words.next(&symbol_len);
    const char *path = symbol != nullptr ? words.next(&path_len) : nullptr;
    if (path == nullptr)
        return tr.ret_int(0);

    vesk::strvec_ptr options;
    const char *rest = skip_blanks(words.position());
    if (*rest != '\0') {
        options = copy_words(rest);
        if (options == nullptr)
            return tr.ret_int(out_of_memory("parse_plugin"));
    }

    malloc_ptr<plugin_entry> pe(static_cast<plugin_entry *>(std::calloc(1, sizeof(plugin_entry))));
    malloc_ptr<char> pe_symbol(copy_text(symbol, symbol_len));
    malloc_ptr<char> pe_path(copy_text(path, path_len));
    if (pe == nullptr || pe_symbol == nullptr || pe_path == nullptr)
        return tr.ret_int(out_of_memory("parse_plugin"));
    pe->options = options.release();
    pe->symbol_name = pe_symbol.release();
    pe->path = pe_path.release();
    pe->lineno = lineno;
    list_append(conf_state.plugins, pe.release());
    return tr.ret_int(1);
}

// Sample: Set max_groups 16
int vesk::conf::parse_variable(const char *entry, const char *file, unsigned int lineno) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    for (const conf_setting &s : setting_table) {
        // Setting names are matched in their exact letter case.
        if (!starts_with_word(entry, s.name, false))
            continue;
        const char *value = skip_blanks(entry + s.name.size());
        const int ret = s.setter(value, file, lineno);
        vesk_debug_printf2_v1(__func__, "", __LINE__,
                              (ret == 1 ? VESK_DEBUG_INFO : VESK_DEBUG_ERROR) | VESK_DEBUG_UTIL,
                              "%s: %s:%u: Set %s %s", "parse_variable", file, lineno, s.name.data(),
                              value);
        return tr.ret_int(ret);
    }
    vesk_debug_printf2_v1(__func__, "", __LINE__, VESK_DEBUG_WARN | VESK_DEBUG_UTIL,
                          "%s: %s:%u: unknown setting %s", "parse_variable", file, lineno, entry);
    return tr.ret_int(0);
}

/*
 * Setters.
 */

int vesk::conf::set_var_developer_mode(const char *value, const char *file,
                                       unsigned int lineno) noexcept
{
    return set_bool(__func__, setting_table[SET_DEVELOPER_MODE], value, file, lineno);
}

int vesk::conf::set_var_disable_coredump(const char *value, const char *file,
                                         unsigned int lineno) noexcept
{
    return set_bool(__func__, setting_table[SET_DISABLE_COREDUMP], value, file, lineno);
}

int vesk::conf::set_var_probe_interfaces(const char *value, const char *file,
                                         unsigned int lineno) noexcept
{
    return set_bool(__func__, setting_table[SET_PROBE_INTERFACES], value, file, lineno);
}

int vesk::conf::set_var_group_source(const char *value, const char *file,
                                     unsigned int lineno) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    struct source_name {
        std::string_view name;
        int source;
    };
    constexpr std::array<source_name, 3> sources = {{
        {"adaptive", GROUP_SOURCE_ADAPTIVE},
        {"static", GROUP_SOURCE_STATIC},
        {"dynamic", GROUP_SOURCE_DYNAMIC},
    }};
    for (const source_name &s : sources) {
        if (equals_ignoring_case(value, s.name)) {
            conf_state.settings.group_source = s.source;
            return tr.ret_bool(true);
        }
    }
    vesk_warnx_v1(U_("unsupported group source \"%s\" in %s, line %u"), value, file, lineno);
    return tr.ret_bool(false);
}

int vesk::conf::set_var_max_groups(const char *value, const char *file,
                                   unsigned int lineno) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    const char *errstr = nullptr;
    const int max_groups = int(vesk_strtonum_v1(value, 1, 1024, &errstr));
    if (errstr != nullptr) {
        vesk_warnx_v1(U_("invalid max groups \"%s\" in %s, line %u"), value, file, lineno);
        return tr.ret_bool(false);
    }
    conf_state.settings.max_groups = max_groups;
    return tr.ret_bool(true);
}

/*
 * Reset.
 */

void vesk::conf::vesk_conf_init(int kinds) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    if ((kinds & CONF_TYPE_PATH) != 0) {
        vesk_conf_clear_paths_v1();
        conf_state.path_table = builtin_paths;
    }
    if ((kinds & CONF_TYPE_DEBUG) != 0) {
        while (conf_debug_entry *e = conf_state.debugging.first) {
            list_remove(conf_state.debugging, e);
            free_debug_entry(e);
        }
    }
    if ((kinds & CONF_TYPE_PLUGIN) != 0) {
        while (plugin_entry *e = conf_state.plugins.first) {
            list_remove(conf_state.plugins, e);
            free_plugin_entry(e);
        }
    }
    if ((kinds & CONF_TYPE_SET) != 0) {
        conf_state.updated = false;
        conf_state.settings = builtin_settings;
    }
    tr.ret_void();
}

/*
 * Public interface.
 */

extern "C" void vesk_conf_clear_paths_v1(void) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    for (conf_path_entry &row : conf_state.path_table) {
        if (row.dynamic)
            std::free(const_cast<char *>(row.value));
        row.value = nullptr;
        row.dynamic = false;
    }
    tr.ret_void();
}

extern "C" int vesk_conf_read_v1(const char *path, int kinds) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    const bool is_default = path == nullptr;
    const char *conf_file = is_default ? VESK_CONF_FILE : path;

    if (is_default) {
        struct stat st {};
        const int code = vesk_secure_file(conf_file, ROOT_UID, gid_t(-1), &st);
        if (code != SECURE_PATH_OK) {
            report_insecure(conf_file, code, st);
            return tr.ret_int(0);
        }
    }
    file_ptr fp = open_conf(conf_file, is_default);
    if (fp == nullptr)
        return tr.ret_int(0);

    if (conf_state.updated)
        vesk_conf_init(kinds);

    char *line = nullptr;
    size_t linesize = 0;
    unsigned int lineno = 0;
    int result = 1;
    for (;;) {
        if (vesk_parseln(&line, &linesize, &lineno, fp.get()) == -1) {
            // The line reader also ends early when a read fails or a line
            // does not fit in memory; what follows would be lost unseen.
            if (std::ferror(fp.get()) != 0 || std::feof(fp.get()) == 0)
                result = read_failure(conf_file);
            break;
        }
        if (line[0] == '\0')
            continue;
        const int ret = parse_line(line, conf_file, lineno, kinds);
        if (ret == 1) {
            conf_state.updated = true;
        } else if (ret != 0) {
            result = ret;
            break;
        }
    }
    std::free(line);
    return tr.ret_int(result);
}

extern "C" struct vesk_debug_file_list *vesk_conf_debug_files_v1(const char *progname) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    std::string_view base = progname[0] == '/' ? vesk_basename_v1(progname) : progname;
    // The editor front end is the same program under another name.
    if (base == "veskedit")
        base = "vesk";

    for (conf_debug_entry *e = conf_state.debugging.first; e != nullptr; e = e->entries.next) {
        const bool matches =
            e->progname[0] == '/' ? std::strcmp(e->progname, progname) == 0 : base == e->progname;
        if (matches)
            return tr.ret_ptr(&e->debug_files);
    }
    return tr.ret_ptr<vesk_debug_file_list>(nullptr);
}

/*
 * Getters.
 */

extern "C" {

const char *vesk_conf_askpass_path(void) noexcept
{
    return conf_state.path_table[PATH_ASKPASS].value;
}
const char *vesk_conf_sesh_path(void) noexcept
{
    return conf_state.path_table[PATH_SESH].value;
}
const char *vesk_conf_noexec_path(void) noexcept
{
    return conf_state.path_table[PATH_NOEXEC].value;
}
const char *vesk_conf_plugin_dir_path(void) noexcept
{
    return conf_state.path_table[PATH_PLUGIN_DIR].value;
}
const char *vesk_conf_devsearch_path(void) noexcept
{
    return conf_state.path_table[PATH_DEVSEARCH].value;
}
int vesk_conf_group_source(void) noexcept
{
    return conf_state.settings.group_source;
}
int vesk_conf_max_groups(void) noexcept
{
    return conf_state.settings.max_groups;
}
struct plugin_info_list *vesk_conf_plugins(void) noexcept
{
    return &conf_state.plugins;
}
struct conf_debug_list *vesk_conf_debugging(void) noexcept
{
    return &conf_state.debugging;
}
bool vesk_conf_developer_mode(void) noexcept
{
    return conf_state.settings.developer_mode;
}
bool vesk_conf_disable_coredump(void) noexcept
{
    return conf_state.settings.disable_coredump;
}
bool vesk_conf_probe_interfaces(void) noexcept
{
    return conf_state.settings.probe_interfaces;
}

} // extern "C"
