// Collection of a large project in process: walk, parallel parse and
// discovery (collect_tests), reported as files and tests per second. The
// project is $VORN_BENCH_COLLECT_ROOT, else one generated into a temporary
// directory by bench/gen_collect_project.py (2,000 test files, ~125,000
// tests). The thread count is the pool's: set VORN_NUM_THREADS=1 for one.
// bench/compare_collect.py times the binary against pytest on the same tree.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "collector/collection_driver.h"
#include "config/settings.h"
#include "platform/thread_pool.h"

namespace {

struct GeneratedProject {
    std::string root;
    std::string temp;
    GeneratedProject() {
        if (const char* given = std::getenv("VORN_BENCH_COLLECT_ROOT"); given && *given) {
            root = given;
            return;
        }
        char tmpl[] = "/tmp/vorn-collect-bench-XXXXXX";
        if (!::mkdtemp(tmpl)) std::abort();
        temp = tmpl;
        root = temp + "/project";
        const std::string command = "python3 " VORN_SOURCE_DIR "/bench/gen_collect_project.py " + root;
        if (std::system(command.c_str()) != 0) std::abort();
    }
    ~GeneratedProject() {
        if (!temp.empty()) std::filesystem::remove_all(temp);
    }
};

const GeneratedProject& project() {
    static const GeneratedProject generated;
    return generated;
}

void BM_CollectTests(benchmark::State& state) {
    const vorn::Settings settings = vorn::settings_from_config(project().root, std::nullopt, {});
    std::size_t files = 0;
    std::size_t tests = 0;
    for (auto _ : state) {
        const std::vector<vorn::CollectedFile> collected =
            vorn::collect_tests({project().root}, settings, std::nullopt, nullptr);
        files = collected.size();
        tests = 0;
        for (const vorn::CollectedFile& file : collected) tests += file.tests.size();
        benchmark::DoNotOptimize(tests);
    }
    state.counters["threads"] = static_cast<double>(vorn::platform::ThreadPool::global().size());
    state.counters["files"] = static_cast<double>(files);
    state.counters["tests"] = static_cast<double>(tests);
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["tests/s"] =
        benchmark::Counter(static_cast<double>(tests), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CollectTests)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
