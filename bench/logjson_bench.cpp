// SPDX-License-Identifier: MIT
// verify_logjson against its RapidJSON peer on large generated I/O-log
// files, as whole programs run by turns: the median wall time and peak
// resident memory of each, side by side, and their ratios; once on the
// usual mix of many short values, once on long texts and fewer values.
// Also the parser and the writer alone, in process, and a plain getdelim
// pass as the floor of line reading.
//
// The files (LOGJSON_MB megabytes each, 64 by default) and their expected
// outputs are generated into the build tree on first use.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include <vesk/iolog.h>
#include <vesk/json.h>

#include "logjson_gen.hpp"

namespace {

struct data_file {
    std::string path;
    int64_t size = 0;
};

// The generated file of a profile, made on first use.
const data_file &big_file(logjson_gen::profile kind = logjson_gen::profile::standard)
{
    const auto make = [](logjson_gen::profile k) {
        const char *mb_env = std::getenv("LOGJSON_MB");
        const uint64_t mb = mb_env != nullptr ? std::strtoull(mb_env, nullptr, 10) : 64;
        mkdir(LOGJSON_BENCH_DIR, 0755);
        const std::string stem = std::string(LOGJSON_BENCH_DIR) +
                                 (k == logjson_gen::profile::long_texts ? "/long_texts_" : "/iolog_") +
                                 std::to_string(mb) + "mb";
        data_file f;
        f.path = stem + ".in";
        const std::string ok = stem + ".out.ok";
        struct stat st;
        if (stat(f.path.c_str(), &st) != 0 || stat(ok.c_str(), &st) != 0) {
            if (logjson_gen::write_files(f.path.c_str(), ok.c_str(), mb, k) == 0) {
                std::perror(f.path.c_str());
                std::exit(1);
            }
        }
        stat(f.path.c_str(), &st);
        f.size = st.st_size;
        return f;
    };
    static const data_file standard = make(logjson_gen::profile::standard);
    if (kind == logjson_gen::profile::standard)
        return standard;
    static const data_file long_texts = make(logjson_gen::profile::long_texts);
    return long_texts;
}

// One whole-program run on the big file: wall time in seconds and peak
// resident memory in MiB; false when the program reported a failure.
bool run_program(const char *program, const data_file &f, double &seconds, double &peak_mib)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execl(program, program, f.path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    const auto stop = std::chrono::steady_clock::now();
    seconds = std::chrono::duration<double>(stop - start).count();
    peak_mib = double(ru.ru_maxrss) / 1024;
    return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// verify_logjson and, where it is built, the RapidJSON peer, run by turns on
// the same file, so that a shared machine's load falls on both alike.  The
// iteration time is verify_logjson's; the counters give each program's
// median time and peak memory, and verify_logjson's over the peer's.
void side_by_side(benchmark::State &state, logjson_gen::profile kind)
{
    struct program {
        const char *label;
        const char *path;
        std::vector<double> seconds;
        std::vector<double> peak_mib;
    };
    std::vector<program> programs{{"verify_logjson", VERIFY_LOGJSON, {}, {}}};
#ifdef LOGJSON_PEER
    programs.push_back({"peer", LOGJSON_PEER, {}, {}});
#endif
    const data_file &f = big_file(kind);
    for (auto _ : state) {
        for (program &p : programs) {
            double seconds = 0;
            double peak = 0;
            if (!run_program(p.path, f, seconds, peak)) {
                state.SkipWithError((std::string(p.label) + " reported a failure").c_str());
                return;
            }
            p.seconds.push_back(seconds);
            p.peak_mib.push_back(peak);
        }
        state.SetIterationTime(programs.front().seconds.back());
    }
    state.SetBytesProcessed(state.iterations() * f.size);
    for (const program &p : programs) {
        state.counters[std::string(p.label) + "_ms"] = median(p.seconds) * 1000;
        state.counters[std::string(p.label) + "_peak_MiB"] = median(p.peak_mib);
    }
#ifdef LOGJSON_PEER
    // Only where the peer is built: without it, gcc 12 warns that the
    // second element, behind a size test, lies past the one there is.
    state.counters["time_vs_peer"] = median(programs[0].seconds) / median(programs[1].seconds);
    state.counters["peak_vs_peer"] = median(programs[0].peak_mib) / median(programs[1].peak_mib);
#endif
}

void parse_only(benchmark::State &state)
{
    const data_file &f = big_file();
    for (auto _ : state) {
        FILE *fp = std::fopen(f.path.c_str(), "r");
        json_container root;
        if (!iolog_parse_json(fp, f.path.c_str(), &root))
            state.SkipWithError("parse failed");
        state.PauseTiming();
        free_json_items(&root.items);
        std::fclose(fp);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * f.size);
}

void write_only(benchmark::State &state)
{
    const data_file &f = big_file();
    FILE *fp = std::fopen(f.path.c_str(), "r");
    json_container root;
    if (!iolog_parse_json(fp, f.path.c_str(), &root)) {
        state.SkipWithError("parse failed");
        return;
    }
    std::fclose(fp);
    for (auto _ : state) {
        vesk_json j;
        vesk_json_init_v1(&j, 4, false, true);
        json_print_object(&j, &root.items.first->u.child);
        state.PauseTiming();
        vesk_json_free_v1(&j);
        state.ResumeTiming();
    }
    free_json_items(&root.items);
    state.SetBytesProcessed(state.iterations() * f.size);
}

void getdelim_floor(benchmark::State &state)
{
    const data_file &f = big_file();
    for (auto _ : state) {
        FILE *fp = std::fopen(f.path.c_str(), "r");
        char *line = nullptr;
        size_t size = 0;
        size_t lines = 0;
        while (getdelim(&line, &size, '\n', fp) != -1)
            lines++;
        benchmark::DoNotOptimize(lines);
        std::free(line);
        std::fclose(fp);
    }
    state.SetBytesProcessed(state.iterations() * f.size);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Eleven runs of each, by turns: the medians stand up to a noisy machine.
    benchmark::RegisterBenchmark("whole/side_by_side", side_by_side,
                                 logjson_gen::profile::standard)
        ->UseManualTime()
        ->Iterations(11)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("whole/side_by_side/long_texts", side_by_side,
                                 logjson_gen::profile::long_texts)
        ->UseManualTime()
        ->Iterations(11)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("inproc/parse", parse_only)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("inproc/write", write_only)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("inproc/getdelim_floor", getdelim_floor)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
