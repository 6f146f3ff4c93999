// Running chunks: a small generated project (8 files of 5 passing tests, one
// chunk per file) run through fresh pytest processes and through warm workers
// that are already started, on 1 and 4 worker threads. The interpreter is
// $VORN_BENCH_PYTHON, else Debian's /usr/bin/python3 (it must have pytest).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runner/subprocess_worker.h"
#include "warm/warm_pool.h"

namespace {

namespace fs = std::filesystem;

std::string bench_python() {
    const char* python = std::getenv("VORN_BENCH_PYTHON");
    return python && *python ? python : "/usr/bin/python3";
}

// The project lives for the whole benchmark program.
const std::vector<vorn::CollectedFile>& project() {
    static const std::vector<vorn::CollectedFile> files = [] {
        fs::path root = fs::temp_directory_path() / ("vorn-bench-chunks-" + std::to_string(::getpid()));
        fs::create_directories(root);
        std::ofstream(root / "pytest.ini") << "[pytest]\n";
        std::vector<vorn::CollectedFile> out;
        for (int f = 0; f < 8; ++f) {
            std::string name = "test_m" + std::to_string(f) + ".py";
            std::ofstream source(root / name);
            vorn::CollectedFile file{name, (root / name).string(), {}};
            for (int t = 0; t < 5; ++t) {
                source << "def test_" << t << "():\n    assert " << t << " + 1 > " << t << "\n\n";
                file.tests.push_back("test_" + std::to_string(t));
            }
            out.push_back(std::move(file));
        }
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("vorn-bench-chunks-" + std::to_string(::getpid())), ec);
        });
        return out;
    }();
    return files;
}

const std::vector<std::string> kArgs = {"-p", "no:cacheprovider"};

void check(benchmark::State& state, const vorn::RunOutcome& outcome) {
    if (outcome.failed_chunks != 0 || outcome.passed != 40) state.SkipWithError("the bench project did not pass");
}

void BM_SubprocessChunks(benchmark::State& state) {
    auto workers = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state) {
        auto outcome = vorn::run_chunks_subprocess(project(), bench_python(), kArgs, std::nullopt, workers, 0, 0);
        check(state, outcome);
    }
    state.counters["chunks"] = 8;
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_SubprocessChunks)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WarmChunks(benchmark::State& state) {
    auto workers = static_cast<std::uint64_t>(state.range(0));
    vorn::WarmPool pool(bench_python(), workers);
    // Starting the workers and importing pytest is paid once, outside the timing.
    check(state, vorn::run_chunks_warm(project(), pool, kArgs, std::nullopt, 0, 0, {}));
    for (auto _ : state) {
        auto outcome = vorn::run_chunks_warm(project(), pool, kArgs, std::nullopt, 0, 0, {});
        check(state, outcome);
    }
    state.counters["chunks"] = 8;
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_WarmChunks)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
