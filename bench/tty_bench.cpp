// SPDX-License-Identifier: MIT
// The controlling terminal lookup against the C library's ttyname on the
// same pseudo-terminal, and the scan of a directory of 1,000 entries that
// holds no match.  The benchmarks run in a child that leads a new session
// with a fresh pseudo-terminal as its controlling terminal.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <vesk/tty.h>

namespace {

int slave_fd = -1;
std::string slave_path;

void BM_get_process_ttyname(benchmark::State &state)
{
    char buf[4096];
    const char *first = get_process_ttyname(buf, sizeof buf);
    if (first == nullptr || slave_path != first) {
        state.SkipWithError("the lookup does not find the terminal");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(get_process_ttyname(buf, sizeof buf));
}
BENCHMARK(BM_get_process_ttyname);

void BM_libc_ttyname(benchmark::State &state)
{
    const char *first = ttyname(slave_fd);
    if (first == nullptr || slave_path != first) {
        state.SkipWithError("ttyname does not find the terminal");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ttyname(slave_fd));
}
BENCHMARK(BM_libc_ttyname);

// The floor under get_process_ttyname: the kernel's status file read the way
// the lookup reads it (open, read, read to see the end, close), no search.
void BM_read_proc_self_stat(benchmark::State &state)
{
    char buf[1024];
    for (auto _ : state) {
        const int fd = open("/proc/self/stat", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        const ssize_t n = read(fd, buf, sizeof buf);
        benchmark::DoNotOptimize(read(fd, buf + n, sizeof buf - static_cast<size_t>(n)));
        close(fd);
    }
}
BENCHMARK(BM_read_proc_self_stat);

// A directory of 1,000 links to /dev/null: every entry costs a stat, and
// none matches the terminal, so each call reads the whole directory.
void BM_scan_1000_entries(benchmark::State &state)
{
    char templ[] = "/tmp/tty_bench.XXXXXX";
    if (mkdtemp(templ) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string dir = templ;
    for (int i = 0; i < 1000; i++) {
        const std::string link = dir + "/tty" + std::to_string(i);
        if (symlink("/dev/null", link.c_str()) == -1) {
            state.SkipWithError("symlink failed");
            break;
        }
    }
    struct stat sb;
    fstat(slave_fd, &sb);
    char buf[4096];
    for (auto _ : state)
        benchmark::DoNotOptimize(vesk_ttyname_scan(dir.c_str(), sb.st_rdev, buf, sizeof buf));
    state.SetItemsProcessed(state.iterations() * 1000);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_scan_1000_entries);

// Opens a pseudo-terminal and makes it the controlling terminal of the
// calling process, which becomes the leader of a new session.
bool take_new_pty()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master == -1 || grantpt(master) == -1 || unlockpt(master) == -1)
        return false;
    const char *name = ptsname(master);
    if (name == nullptr || setsid() == -1)
        return false;
    slave_path = name;
    slave_fd = open(name, O_RDWR | O_NOCTTY);
    return slave_fd != -1 && ioctl(slave_fd, TIOCSCTTY, 0) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    const pid_t pid = fork();
    if (pid == -1) {
        std::perror("fork");
        return 1;
    }
    if (pid == 0) {
        if (!take_new_pty()) {
            std::perror("cannot set up a controlling pseudo-terminal");
            _exit(1);
        }
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
