// Walking a large tree: the directory walker against std::filesystem's
// recursive iterator with links followed, both counting the entries. The tree
// is $VORN_BENCH_WALK_ROOT, else /usr/lib/python3 (thousands of files). The
// standard iterator has no check for link loops: give it a root without any
// (/usr has some, and the walker alone can walk it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dir_walker.h"

namespace {

std::string walk_root() {
    const char* root = std::getenv("VORN_BENCH_WALK_ROOT");
    return root && *root ? root : "/usr/lib/python3";
}

void BM_DiskWalker(benchmark::State& state) {
    std::string root = walk_root();
    vorn::platform::DiskWalker walker;
    std::size_t entries = 0;
    for (auto _ : state) {
        entries = 0;
        walker.walk(root, [](const vorn::platform::WalkItem&) { return true; },
                    [&](const vorn::platform::WalkItem& item) { entries += !item.is_error(); });
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries));
}
BENCHMARK(BM_DiskWalker)->Unit(benchmark::kMillisecond);

void BM_StdRecursiveIterator(benchmark::State& state) {
    namespace fs = std::filesystem;
    std::string root = walk_root();
    std::size_t entries = 0;
    for (auto _ : state) {
        entries = 1;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, fs::directory_options::follow_directory_symlink, ec), end;
             !ec && it != end; it.increment(ec)) {
            benchmark::DoNotOptimize(it->is_directory(ec));
            ++entries;
        }
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries));
}
BENCHMARK(BM_StdRecursiveIterator)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
