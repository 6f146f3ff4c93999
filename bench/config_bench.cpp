// Matching speed of the pieces every collection runs per file, directory or
// test: the default python_files and norecursedirs globs, a pattern that
// would backtrack exponentially elsewhere, and the -k filter over a suite.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "collector/keyword_filter.h"
#include "config/settings.h"
#include "keyword/selection_expr.h"
#include "platform/glob.h"
#include "platform/unicode.h"

namespace {

using namespace vorn;

// Returns 3000 names, three shapes per i: a "test_" prefix, a "helpers_" prefix, and a "_test"
// suffix.
std::vector<std::string> file_names() {
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) {
        names.push_back("test_module_" + std::to_string(i) + ".py");
        names.push_back("helpers_" + std::to_string(i) + ".py");
        names.push_back("module_" + std::to_string(i) + "_test.py");
    }
    return names;
}

void BM_DefaultPythonFiles(benchmark::State& state) {
    // Settings are built once, outside the timed loop, so only matches_name is measured.
    const Settings settings = settings_from_config("/r", std::nullopt, {});
    const std::vector<std::string> names = file_names();
    for (auto _ : state) {
        std::size_t hits = 0;
        // Each bool result is added to hits, so the count is used and the calls cannot be dropped.
        for (const std::string& name : names) hits += settings.python_files.matches_name(name);
        benchmark::DoNotOptimize(hits);
    }
    // Items are counted as iterations times 3000 names.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_DefaultPythonFiles);

void BM_DefaultNorecursedirs(benchmark::State& state) {
    const Settings settings = settings_from_config("/r", std::nullopt, {});
    const std::vector<std::string> names = {"tests", "src", "package_name", "unit", "integration", "fixtures",
                                            ".git", "build", "node_modules", "__pycache__"};
    for (auto _ : state) {
        std::size_t hits = 0;
        for (const std::string& name : names) hits += settings.norecursedirs.matches_name(name);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_DefaultNorecursedirs);

void BM_PathologicalGlob(benchmark::State& state) {
    // The pattern is ten "*a" pieces followed by "*b". A text made only of 'a' never matches, so a
    // backtracking matcher would try every way of splitting the a's among the stars. Comparing Arg
    // 100 with Arg 10000 shows how the time grows with length.
    const platform::Glob glob = *platform::compile_glob("*a*a*a*a*a*a*a*a*a*a*b");
    const std::string text(static_cast<std::size_t>(state.range(0)), 'a');
    for (auto _ : state) benchmark::DoNotOptimize(platform::glob_is_match(glob, text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PathologicalGlob)->Arg(100)->Arg(10000);

void BM_FilterByKeyword(benchmark::State& state) {
    std::vector<CollectedFile> files;
    for (int f = 0; f < 1000; ++f) {
        CollectedFile file{"tests/unit/test_api_" + std::to_string(f) + ".py", "/r/x.py", {}};
        // 1000 files of 100 ids each give 100,000 tests, the count reported at the end.
        for (int t = 0; t < 100; ++t) file.tests.push_back("TestUser::test_login_" + std::to_string(t) + "[admin]");
        files.push_back(std::move(file));
    }
    const SelectionExpr expr = *parse_selection_expr("login and not (slow or guest)");
    for (auto _ : state) {
        // Each iteration filters a fresh copy of the files, so every pass starts from the same
        // 100,000 tests. The copy is made while timing is paused, so it is not counted.
        state.PauseTiming();
        std::vector<CollectedFile> copy = files;
        state.ResumeTiming();
        filter_by_keyword(copy, expr);
        benchmark::DoNotOptimize(copy.data());
    }
    // 100000 is 1000 files times 100 tests.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 100000));
}
BENCHMARK(BM_FilterByKeyword)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
