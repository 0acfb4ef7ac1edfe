// verify_logjson against its RapidJSON peer on a large generated I/O-log
// file, as whole programs: wall time (manual time, as MB/s of input) and the
// peak resident memory of each run.  Also the parser and the writer alone,
// in process, and a plain getdelim pass as the floor of line reading.
//
// The file (LOGJSON_MB megabytes, 64 by default) and its expected output
// are generated into the build tree on first use.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <vesk/iolog.h>
#include <vesk/json.h>

#include "logjson_gen.hpp"

namespace {

struct data_file {
    std::string path;
    int64_t size = 0;
};

const data_file &big_file()
{
    static const data_file file = [] {
        const char *mb_env = std::getenv("LOGJSON_MB");
        const uint64_t mb = mb_env != nullptr ? std::strtoull(mb_env, nullptr, 10) : 64;
        mkdir(LOGJSON_BENCH_DIR, 0755);
        data_file f;
        f.path = std::string(LOGJSON_BENCH_DIR) + "/iolog_" + std::to_string(mb) + "mb.in";
        const std::string ok = std::string(LOGJSON_BENCH_DIR) + "/iolog_" + std::to_string(mb) +
                               "mb.out.ok";
        struct stat st;
        if (stat(f.path.c_str(), &st) != 0 || stat(ok.c_str(), &st) != 0) {
            if (logjson_gen::write_files(f.path.c_str(), ok.c_str(), mb) == 0) {
                std::perror(f.path.c_str());
                std::exit(1);
            }
        }
        stat(f.path.c_str(), &st);
        f.size = st.st_size;
        return f;
    }();
    return file;
}

// Runs program on the big file; wall time as manual time, peak memory as a
// counter in MiB.
void whole_program(benchmark::State &state, const char *program)
{
    const data_file &f = big_file();
    double peak_kib = 0;
    for (auto _ : state) {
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
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program reported a failure");
            break;
        }
        peak_kib += double(ru.ru_maxrss);
    }
    state.SetBytesProcessed(state.iterations() * f.size);
    state.counters["peak_MiB"] =
        benchmark::Counter(peak_kib / 1024, benchmark::Counter::kAvgIterations);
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
    benchmark::RegisterBenchmark("whole/verify_logjson", whole_program, VERIFY_LOGJSON)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
#ifdef LOGJSON_PEER
    benchmark::RegisterBenchmark("whole/rapidjson_peer", whole_program, LOGJSON_PEER)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
#endif
    benchmark::RegisterBenchmark("inproc/parse", parse_only)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("inproc/write", write_only)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("inproc/getdelim_floor", getdelim_floor)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
