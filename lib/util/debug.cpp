// Placeholder debug framework: no instance can be registered yet, so every
// call is the no-op it is with no active instance.
#include <unistd.h>

#include <vesk/debug.h>

extern "C" {

// Subsystem names, ended by a null entry so a reader can walk them without a count.
const char *const vesk_debug_default_subsystems[] = {
    "args", "conv",  "edit",   "event", "exec",    "hooks", "main", "netif",
    "pcomm", "plugin", "pty", "selinux", "util", "utmp", nullptr,
};

// Every argument is ignored and no id array is filled in, so each caller gets the error value and
// has no instance to make active.
int vesk_debug_register_v1(const char *, const char *const[], unsigned int[],
                           struct vesk_debug_file_list *) noexcept
{
    return VESK_DEBUG_INSTANCE_ERROR;
}
// Each instance query or switch answers -1, the same value debug_output.cpp treats as "no active
// instance".
int vesk_debug_deregister_v1(int) noexcept { return -1; }
int vesk_debug_get_instance_v1(const char *) noexcept { return -1; }
int vesk_debug_get_active_instance_v1(void) noexcept { return -1; }
int vesk_debug_set_active_instance_v1(int) noexcept { return -1; }
// Reports success without reading the flags, leaving the file list as it was.
int vesk_debug_parse_flags_v1(struct vesk_debug_file_list *, const char *) noexcept { return 1; }
// A real fork still happens, so callers get their child process as usual.
pid_t vesk_debug_fork_v1(void) noexcept { return fork(); }
void vesk_debug_update_fd_v1(int, int) noexcept {}
// fds must not be null: it is set to null before the -1, so a caller never sees a stale pointer.
int vesk_debug_get_fds_v1(unsigned char **fds) noexcept
{
    *fds = nullptr;
    return -1;
}
void vesk_debug_printf2_v1(const char *, const char *, int, unsigned int, const char *, ...) noexcept {}
void vesk_debug_vprintf2_v1(const char *, const char *, int, unsigned int, const char *,
                            va_list) noexcept
{
}
void vesk_debug_write2_v1(int, const char *, const char *, int, const char *, int, int) noexcept {}
// False lets callers skip building debug text that would never be written.
bool vesk_debug_wanted_v1(unsigned int) noexcept { return false; }
void vesk_debug_execve2_v1(unsigned int, const char *, char *const[], char *const[]) noexcept {}
void vesk_debug_enter_v1(const char *, const char *, int, unsigned int) noexcept {}
void vesk_debug_exit_v1(const char *, const char *, int, unsigned int) noexcept {}
void vesk_debug_exit_int_v1(const char *, const char *, int, unsigned int, int) noexcept {}
void vesk_debug_exit_long_v1(const char *, const char *, int, unsigned int, long) noexcept {}
void vesk_debug_exit_id_v1(const char *, const char *, int, unsigned int, uint32_t) noexcept {}
void vesk_debug_exit_size_v1(const char *, const char *, int, unsigned int, size_t) noexcept {}
void vesk_debug_exit_ssize_v1(const char *, const char *, int, unsigned int, ssize_t) noexcept {}
void vesk_debug_exit_time_v1(const char *, const char *, int, unsigned int, int64_t) noexcept {}
void vesk_debug_exit_bool_v1(const char *, const char *, int, unsigned int, int) noexcept {}
void vesk_debug_exit_str_v1(const char *, const char *, int, unsigned int, const char *) noexcept {}
// Prints nothing, so no masked or plain value ever reaches an output.
void vesk_debug_exit_str_masked_v1(const char *, const char *, int, unsigned int,
                                   const char *) noexcept
{
}
void vesk_debug_exit_ptr_v1(const char *, const char *, int, unsigned int, const void *) noexcept {}

} // extern "C"
