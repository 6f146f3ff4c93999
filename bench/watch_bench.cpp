// Setting up the watches of a large tree (every directory below the root),
// from creating the watcher to its thread's end. The tree is
// $VORN_BENCH_WATCH_ROOT, else /usr/lib/python3 (hundreds of directories).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/file_watcher.h"

namespace {

std::string watch_root() {
    const char* root = std::getenv("VORN_BENCH_WATCH_ROOT");
    return root && *root ? root : "/usr/lib/python3";
}

void BM_WatchTree(benchmark::State& state) {
    std::string root = watch_root();
    for (auto _ : state) {
        vorn::platform::Channel<vorn::platform::WatchEvent> events;
        auto watcher = vorn::platform::FileWatcher::create(events);
        if (!watcher) {
            state.SkipWithError(watcher.error().c_str());
            return;
        }
        if (auto watched = watcher->watch(root); !watched) {
            state.SkipWithError(watched.error().c_str());
            return;
        }
    }
}
BENCHMARK(BM_WatchTree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
