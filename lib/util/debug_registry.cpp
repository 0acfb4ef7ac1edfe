// SPDX-License-Identifier: MIT
// The debug framework's registry: instances with their subsystems, their
// debug files and the per-subsystem settings parsed from settings texts,
// the active instance, and the set of descriptors opened for debug output.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <string_view>
#include <unistd.h>

#include <vesk/debug.h>
#include <vesk/util.h>

#include "debug_state.hpp"
#include "util/ascii.hpp"

extern "C" {
const char *const vesk_debug_default_subsystems[] = {
    "args",  "conv",   "edit", "event",   "exec", "hooks", "main", "netif",
    "pcomm", "plugin", "pty",  "selinux", "util", "utmp",  nullptr,
};
}

namespace vesk::debug {

instance *instances[VESK_DEBUG_INSTANCE_MAX];
int last_instance = -1;
int active_instance = -1;
char pidstr[PIDSTR_SIZE];
size_t pidlen;

void make_pidstr() noexcept
{
    int n = std::snprintf(pidstr, sizeof(pidstr), "[%d] ", int(getpid()));
    pidlen = n > 0 && size_t(n) < sizeof(pidstr) ? size_t(n) : std::strlen(pidstr);
}

} // namespace vesk::debug

namespace {

namespace dbg = vesk::debug;

// Descriptors opened for debug output, one bit each, so that a program that
// closes descriptors wholesale can spare them.  The capacity is in bits and
// always a multiple of 32.
unsigned char *debug_fds;
int debug_fds_size;
int debug_max_fd = -1;

// The default names take indices 0 to DEFAULT_MAX_SUBSYSTEM (one less than
// their count, the terminator left out); a caller's extra names get the
// indices after them.
constexpr unsigned DEFAULT_MAX_SUBSYSTEM = unsigned(std::size(vesk_debug_default_subsystems) - 2);
static_assert(VESK_DEBUG_UTMP == (DEFAULT_MAX_SUBSYSTEM + 1) << 6,
              "the ids in vesk/debug.h and the default names are out of step");

constexpr std::array<std::string_view, 8> priority_names = {
    "crit", "err", "warn", "notice", "diag", "info", "trace", "debug",
};

// Position of name in the default table, or -1.
int default_position(const char *name) noexcept
{
    for (int j = 0; vesk_debug_default_subsystems[j] != nullptr; j++) {
        if (std::strcmp(name, vesk_debug_default_subsystems[j]) == 0)
            return j;
    }
    return -1;
}

// Fills ids for subsystems: a default name keeps its default id, any other
// name gets the next id past the defaults.  Returns the highest index used.
unsigned fill_ids(const char *const subsystems[], unsigned int ids[]) noexcept
{
    unsigned max_id = DEFAULT_MAX_SUBSYSTEM;
    for (size_t k = 0; subsystems[k] != nullptr; k++) {
        int j = default_position(subsystems[k]);
        unsigned index = j >= 0 ? unsigned(j) : ++max_id;
        if (ids != nullptr)
            ids[k] = (index + 1) * 64;
    }
    return max_id;
}

// Records fd in the descriptor set, growing it to the smallest multiple of
// 32 bits above fd when needed.  False when the set cannot grow.
bool set_fd_bit(int fd) noexcept
{
    if (fd >= debug_fds_size) {
        const int new_size = (fd + 32) & ~31;
        auto *grown = static_cast<unsigned char *>(
            vesk_reallocarray_v1(debug_fds, size_t(new_size) / 8, 1));
        if (grown == nullptr)
            return false;
        std::memset(grown + debug_fds_size / 8, 0, size_t(new_size - debug_fds_size) / 8);
        debug_fds = grown;
        debug_fds_size = new_size;
    }
    debug_fds[fd / 8] |= static_cast<unsigned char>(1u << (fd % 8));
    return true;
}

bool fd_bit_is_set(int fd) noexcept
{
    return fd >= 0 && fd < debug_fds_size && (debug_fds[fd / 8] & (1u << (fd % 8))) != 0;
}

void clear_fd_bit(int fd) noexcept
{
    debug_fds[fd / 8] &= static_cast<unsigned char>(~(1u << (fd % 8)));
}

// Priority index of name (any case), or -1.
int priority_index_of(const char *name) noexcept
{
    for (size_t i = 0; i < priority_names.size(); i++) {
        if (vesk::ascii::equals_ignoring_case(name, priority_names[i]))
            return int(i);
    }
    return -1;
}

// Raises the setting at index k of the table (by id when the instance has
// ids) to priority p; settings never fall.
void raise_setting(const dbg::instance &inst, dbg::output &out, size_t k, int p) noexcept
{
    unsigned index = inst.subsystem_ids != nullptr ? inst.subsystem_ids[k] / 64 - 1 : unsigned(k);
    if (index <= inst.max_subsystem && p > out.settings[index])
        out.settings[index] = p;
}

// Applies one "subsystem@priority" entry; anything unrecognised is ignored.
void apply_setting(const dbg::instance &inst, dbg::output &out, char *entry) noexcept
{
    char *at = std::strchr(entry, '@');
    if (at == nullptr)
        return;
    *at = '\0';
    const int p = priority_index_of(at + 1);
    if (p < 0)
        return;
    const bool all = vesk::ascii::equals_ignoring_case(entry, "all");
    for (size_t k = 0; inst.subsystems[k] != nullptr; k++) {
        if (all) {
            raise_setting(inst, out, k, p);
        } else if (vesk::ascii::equals_ignoring_case(entry, inst.subsystems[k])) {
            raise_setting(inst, out, k, p);
            break;
        }
    }
}

// Parses a settings text such as "util@info,all@warn" into out's settings.
bool parse_settings(const dbg::instance &inst, dbg::output &out, const char *text) noexcept
{
    char *copy = strdup(text);
    if (copy == nullptr)
        return false;
    char *save = nullptr;
    for (char *entry = strtok_r(copy, ",", &save); entry != nullptr;
         entry = strtok_r(nullptr, ",", &save))
        apply_setting(inst, out, entry);
    std::free(copy);
    return true;
}

// Closes out's descriptor, when it has one, and frees out.
void free_output(dbg::output *out) noexcept
{
    if (out->fd != -1)
        close(out->fd);
    std::free(out->filename);
    std::free(out->settings);
    std::free(out);
}

struct output_deleter {
    void operator()(dbg::output *out) const noexcept { free_output(out); }
};
using output_ptr = std::unique_ptr<dbg::output, output_deleter>;

// Opens path for appending; a missing file is created private to its owner
// and group 0, so that only the administrators can read the debug log.
int open_debug_file(const char *path) noexcept
{
    int fd = open(path, O_WRONLY | O_APPEND);
    if (fd == -1 && errno == ENOENT) {
        fd = open(path, O_WRONLY | O_APPEND | O_CREAT, S_IRUSR | S_IWUSR);
        if (fd != -1 && fchown(fd, uid_t(-1), 0) == -1) {
            // Not fatal: an unprivileged program keeps its own group.
        }
    }
    return fd;
}

// Creates one output for file and links it in front of inst's outputs.
// Every failure is warned about and skips this file only.
void add_output(dbg::instance &inst, const vesk_debug_file &file) noexcept
{
    output_ptr out(static_cast<dbg::output *>(std::calloc(1, sizeof(dbg::output))));
    if (out == nullptr) {
        vesk_warn_v1(nullptr);
        return;
    }
    out->fd = -1;
    out->settings = static_cast<int *>(
        vesk_reallocarray_v1(nullptr, size_t(inst.max_subsystem) + 1, sizeof(int)));
    out->filename = strdup(file.path);
    if (out->settings == nullptr || out->filename == nullptr) {
        vesk_warn_v1(nullptr);
        return;
    }
    for (unsigned i = 0; i <= inst.max_subsystem; i++)
        out->settings[i] = -1;

    out->fd = open_debug_file(out->filename);
    if (out->fd == -1 || fcntl(out->fd, F_SETFD, FD_CLOEXEC) == -1) {
        vesk_warn_v1("%s", out->filename);
        return;
    }
    if (!set_fd_bit(out->fd)) {
        vesk_warn_v1(nullptr);
        return;
    }
    if (out->fd > debug_max_fd)
        debug_max_fd = out->fd;
    if (!parse_settings(inst, *out, file.settings_text)) {
        vesk_warn_v1(nullptr);
        return;
    }
    out->next = inst.outputs;
    inst.outputs = out.release();
}

// Looks for program's instance with the very same subsystem table.  Stores
// the highest empty slot in *free_slot (or leaves it alone) and returns the
// matching slot or -1.
int find_instance(const char *program, const char *const subsystems[], int *free_slot) noexcept
{
    for (int i = 0; i <= dbg::last_instance; i++) {
        dbg::instance *inst = dbg::instances[i];
        if (inst == nullptr) {
            *free_slot = i;
            continue;
        }
        if (inst->subsystems == subsystems && std::strcmp(inst->program, program) == 0)
            return i;
    }
    return -1;
}

// Hands an existing instance's ids to a caller registering it again.  An
// instance first registered without ids has none to hand over; the caller
// then gets the values a fresh registration would have given.
void copy_ids(const dbg::instance &inst, unsigned int ids[]) noexcept
{
    if (ids == nullptr || ids == inst.subsystem_ids)
        return;
    if (inst.subsystem_ids == nullptr) {
        fill_ids(inst.subsystems, ids);
        return;
    }
    for (size_t k = 0; inst.subsystems[k] != nullptr; k++)
        ids[k] = inst.subsystem_ids[k];
}

// A new instance in slot, or -2.
int create_instance(const char *program, const char *const subsystems[], unsigned int ids[],
                    int free_slot) noexcept
{
    const unsigned max_id = fill_ids(subsystems, ids);
    const int slot = free_slot != -1 ? free_slot : dbg::last_instance + 1;
    if (slot == VESK_DEBUG_INSTANCE_MAX) {
        vesk_warnx_v1("too many debug instances (max %d)", VESK_DEBUG_INSTANCE_MAX);
        return VESK_DEBUG_INSTANCE_ERROR;
    }
    auto *inst = static_cast<dbg::instance *>(std::calloc(1, sizeof(dbg::instance)));
    if (inst == nullptr)
        return VESK_DEBUG_INSTANCE_ERROR;
    inst->program = strdup(program);
    if (inst->program == nullptr) {
        std::free(inst);
        return VESK_DEBUG_INSTANCE_ERROR;
    }
    inst->subsystems = subsystems;
    inst->subsystem_ids = ids;
    inst->max_subsystem = max_id;
    inst->refcnt = 1;
    dbg::instances[slot] = inst;
    if (slot != free_slot)
        dbg::last_instance = slot;
    return slot;
}

} // namespace

extern "C" {

int vesk_debug_register_v1(const char *program, const char *const subsystems[],
                           unsigned int ids[], struct vesk_debug_file_list *debug_files) noexcept
{
    if (debug_files == nullptr)
        return VESK_DEBUG_INSTANCE_INITIALIZER;
    if (subsystems == nullptr)
        subsystems = vesk_debug_default_subsystems;
    else if (ids == nullptr)
        return VESK_DEBUG_INSTANCE_ERROR;

    int free_slot = -1;
    int slot = find_instance(program, subsystems, &free_slot);
    if (slot != -1) {
        copy_ids(*dbg::instances[slot], ids);
        dbg::instances[slot]->refcnt++;
    } else {
        slot = create_instance(program, subsystems, ids, free_slot);
        if (slot < 0)
            return slot;
    }

    dbg::instance &inst = *dbg::instances[slot];
    for (const vesk_debug_file *file = debug_files->first; file != nullptr; file = file->link.next)
        add_output(inst, *file);

    dbg::active_instance = slot;
    if (dbg::pidlen == 0)
        dbg::make_pidstr();
    return slot;
}

int vesk_debug_deregister_v1(int instance_id) noexcept
{
    if (instance_id < 0 || instance_id > dbg::last_instance) {
        vesk_warnx_v1("%s: invalid instance ID %d, max %d", "vesk_debug_deregister_v1",
                      instance_id, dbg::last_instance);
        return -1;
    }
    // A deregistration deactivates the instance even when others still
    // hold it.
    if (instance_id == dbg::active_instance)
        dbg::active_instance = -1;

    dbg::instance *inst = dbg::instances[instance_id];
    if (inst == nullptr)
        return -1;
    if (--inst->refcnt > 0)
        return int(inst->refcnt);

    dbg::instances[instance_id] = nullptr;
    // The descriptors' bits stay set: the numbers may already have been
    // handed to whoever closes descriptors wholesale.
    while (inst->outputs != nullptr) {
        dbg::output *out = inst->outputs;
        inst->outputs = out->next;
        free_output(out);
    }
    std::free(inst->program);
    std::free(inst);
    if (instance_id == dbg::last_instance)
        dbg::last_instance = instance_id - 1;
    return 0;
}

int vesk_debug_get_instance_v1(const char *program) noexcept
{
    for (int i = 0; i <= dbg::last_instance; i++) {
        if (dbg::instances[i] != nullptr && std::strcmp(dbg::instances[i]->program, program) == 0)
            return i;
    }
    return -1;
}

int vesk_debug_get_active_instance_v1(void) noexcept
{
    return dbg::active_instance;
}

int vesk_debug_set_active_instance_v1(int instance_id) noexcept
{
    const int previous = dbg::active_instance;
    if (instance_id >= -1 && instance_id <= dbg::last_instance)
        dbg::active_instance = instance_id;
    return previous;
}

int vesk_debug_parse_flags_v1(struct vesk_debug_file_list *debug_files, const char *entry) noexcept
{
    // Sample entry: "/var/log/vesk_debug util@info,all@warn"
    if (entry == nullptr || entry[0] != '/')
        return 1;
    const char *blank = std::strpbrk(entry, " \t");
    if (blank == nullptr)
        return 1;
    const char *settings = vesk::ascii::skip_blanks(blank);
    if (*settings == '\0')
        return 0;

    auto *file = static_cast<vesk_debug_file *>(std::calloc(1, sizeof(vesk_debug_file)));
    if (file == nullptr)
        return -1;
    file->path = strndup(entry, size_t(blank - entry));
    file->settings_text = strdup(settings);
    if (file->path == nullptr || file->settings_text == nullptr) {
        std::free(file->path);
        std::free(file->settings_text);
        std::free(file);
        return -1;
    }
    vesk_debug_file_list_append(debug_files, file);
    return 0;
}

pid_t vesk_debug_fork_v1(void) noexcept
{
    const pid_t pid = fork();
    if (pid == 0)
        dbg::make_pidstr();
    return pid;
}

void vesk_debug_update_fd_v1(int ofd, int nfd) noexcept
{
    if (ofd > debug_max_fd || nfd < 0 || !fd_bit_is_set(ofd))
        return;
    clear_fd_bit(ofd);
    // The new number may lie past the set's capacity; grow it rather than
    // write past its end.  The outputs follow the move either way, since
    // the old number no longer refers to their file.
    if (!set_fd_bit(nfd))
        vesk_warn_v1(nullptr);
    for (int i = 0; i <= dbg::last_instance; i++) {
        if (dbg::instances[i] == nullptr)
            continue;
        for (dbg::output *out = dbg::instances[i]->outputs; out != nullptr; out = out->next) {
            if (out->fd == ofd)
                out->fd = nfd;
        }
    }
}

int vesk_debug_get_fds_v1(unsigned char **fds) noexcept
{
    if (fds != nullptr)
        *fds = debug_fds;
    return debug_max_fd;
}

} // extern "C"
