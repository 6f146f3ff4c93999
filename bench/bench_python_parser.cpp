// Speed and memory of the Python parser on CPython 3.13's standard library
// (test suites included, site-packages left out), parsed on one thread.
//
// The library is found through pyenv (`pyenv root`, then the newest
// versions/3.13.*), or named by $VORN_BENCH_STDLIB. Files that are not UTF-8
// are left out, as vorn reads UTF-8 only. Besides Google Benchmark's own
// lines it prints the speed in MB/s, the tree's memory per MB of source, and
// the peak resident memory per MB of source while every tree is kept alive.
// bench/parse_speed.py times CPython's own parser over the same files.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "python/parser.h"
#include "python/unicode_data.h"

namespace {

namespace fs = std::filesystem;
using namespace vorn::python;

std::string command_output(const char* command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command, "r"), ::pclose);
    if (!pipe) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::string find_stdlib() {
    if (const char* named = std::getenv("VORN_BENCH_STDLIB")) return named;
    std::string root = command_output("pyenv root 2>/dev/null");
    if (root.empty()) return {};
    std::vector<std::string> versions;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(root) / "versions", ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("3.13.", 0) == 0) versions.push_back(entry.path().string());
    }
    if (versions.empty()) return {};
    std::sort(versions.begin(), versions.end());
    return versions.back() + "/lib/python3.13";
}

struct Corpus {
    std::vector<std::string> texts;
    size_t bytes = 0;
};

const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus out;
        std::string dir = find_stdlib();
        if (dir.empty()) return out;
        std::vector<std::string> paths;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (ec) break;
            if (it->is_directory() && it->path().filename() == "site-packages") {
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file() && it->path().extension() == ".py") paths.push_back(it->path().string());
        }
        std::sort(paths.begin(), paths.end());
        for (const std::string& path : paths) {
            std::ifstream in(path, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (valid_utf8_prefix(text) != text.size()) continue;
            out.bytes += text.size();
            out.texts.push_back(std::move(text));
        }
        return out;
    }();
    return c;
}

void BM_ParseStdlib(benchmark::State& state) {
    const Corpus& c = corpus();
    if (c.texts.empty()) {
        state.SkipWithError("no CPython 3.13 standard library found (pyenv, or set VORN_BENCH_STDLIB)");
        return;
    }
    size_t errors = 0;
    for (auto _ : state) {
        errors = 0;
        for (const std::string& text : c.texts) {
            auto result = parse_python_module(text);
            if (!result) ++errors;
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.bytes));
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(c.bytes) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["files"] = static_cast<double>(c.texts.size());
    state.counters["errors"] = static_cast<double>(errors);
}
BENCHMARK(BM_ParseStdlib)->Unit(benchmark::kMillisecond)->MinTime(3.0);

long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Memory with every tree alive at once: the arenas alone, and the growth of
// the peak resident memory (which also counts the parser's passing buffers).
void report_memory() {
    const Corpus& c = corpus();
    if (c.texts.empty()) return;
    long before = peak_rss_kb();
    std::vector<ParsedModule> kept;
    kept.reserve(c.texts.size());
    size_t arena = 0;
    for (const std::string& text : c.texts) {
        auto result = parse_python_module(text);
        if (!result) continue;
        arena += result->arena_bytes();
        kept.push_back(std::move(result).value());
    }
    long after = peak_rss_kb();
    double mb = static_cast<double>(c.bytes) / 1e6;
    std::printf("python parser: %zu files, %.1f MB of source\n", c.texts.size(), mb);
    std::printf("python parser: tree memory %.2f MB per MB of source\n", static_cast<double>(arena) / 1e6 / mb);
    std::printf("python parser: peak resident memory %.2f MB per MB of source (all trees kept)\n",
                static_cast<double>(after - before) / 1e3 / mb);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    report_memory();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
