// SPDX-License-Identifier: MIT
// The logical-line reader against a plain getline over the same file of
// 10,000 short lines (what its trimming, comment and continuation handling
// cost), and a whole read of a 1,000-line configuration file.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include <vesk/conf.h>
#include <vesk/util.h>

namespace {

// Writes text to a file of that name in the system temp directory, replacing any earlier one, and
// returns the file's path.
std::string scratch_file(const std::string &name, const std::string &text)
{
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

const std::string &short_lines_file()
{
    // Built once per process on first call, so both line benchmarks read the same 10,000 lines,
    // each with leading blanks, trailing blanks and a # comment.
    static const std::string path = [] {
        std::string text;
        for (int i = 0; i < 10000; i++)
            text += "  Path noexec /usr/lib/x" + std::to_string(i) + ".so   # note\n";
        return scratch_file("vesk_conf_bench_lines", text);
    }();
    return path;
}

void BM_parseln(benchmark::State &state)
{
    // The FILE and buffer last across all iterations: rewind restarts each pass, and the buffer
    // grows as vesk_parseln needs it and is then reused.
    std::FILE *fp = std::fopen(short_lines_file().c_str(), "r");
    char *buf = nullptr;
    size_t size = 0;
    int64_t lines = 0;
    for (auto _ : state) {
        std::rewind(fp);
        // lineno restarts at zero on each pass, as for a freshly opened file.
        unsigned int lineno = 0;
        while (vesk_parseln(&buf, &size, &lineno, fp) != -1)
            lines++;
    }
    // lines accumulates over every pass, so items per second is 10,000 lines times passes over the
    // time taken.
    state.SetItemsProcessed(lines);
    // size holds the largest the buffer grew to over all passes.
    state.counters["buffer_bytes"] = double(size);
    std::free(buf);
    std::fclose(fp);
}
BENCHMARK(BM_parseln);

void BM_getline(benchmark::State &state)
{
    std::FILE *fp = std::fopen(short_lines_file().c_str(), "r");
    char *buf = nullptr;
    size_t size = 0;
    int64_t lines = 0;
    for (auto _ : state) {
        std::rewind(fp);
        // The same pass with no trimming, comment or continuation handling, which BM_parseln's
        // cost is read against.
        while (getline(&buf, &size, fp) != -1)
            lines++;
    }
    state.SetItemsProcessed(lines);
    std::free(buf);
    std::fclose(fp);
}
BENCHMARK(BM_getline);

void BM_conf_read(benchmark::State &state)
{
    std::string text;
    // 250 rounds of four lines give the 1,000 lines counted as items below.
    for (int i = 0; i < 250; i++) {
        text += "Path devsearch /dev/pts:/dev/" + std::to_string(i) + "\n";
        text += "Set max_groups " + std::to_string(i % 1024 + 1) + "\n";
        text += "Plugin sym" + std::to_string(i) + " /lib/p.so a=1 b=2\n";
        text += "Debug prog /var/log/d" + std::to_string(i) + " all@info\n";
    }
    const std::string path = scratch_file("vesk_conf_bench.conf", text);
    for (auto _ : state)
        benchmark::DoNotOptimize(vesk_conf_read_v1(path.c_str(), CONF_TYPE_ALL));
    // Items are a fixed 1,000 lines per read, not a count taken from the result.
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_conf_read);

} // namespace

BENCHMARK_MAIN();
