// Collection of one module that defines a long chain of classes, each
// deriving from the one before, with a test class at the end that inherits a
// test method from every link (collect_tests, no interpreter). Every class
// of the chain asks about the same ancestors: this measures that what a
// class's bases give is worked out once per collection, not once per class
// (which costs the square of the chain's length, or worse). The argument is
// the chain's length; 800 is the case to watch, the longer ones show how
// the time grows. For comparison, pytest 7.2 collects the 800-class module
// in about 0.9 s on an idle machine.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "collector/collection_driver.h"
#include "config/settings.h"

namespace {

class ChainProject {
public:
    explicit ChainProject(int length) {
        char tmpl[] = "/tmp/vorn-class-chain-bench-XXXXXX";
        if (!::mkdtemp(tmpl)) std::abort();
        m_root = tmpl;
        std::ofstream(m_root + "/pytest.ini") << "[pytest]\n";
        std::ofstream module(m_root + "/test_chain.py");
        module << "class Base0:\n    def test_0(self):\n        pass\n";
        for (int i = 1; i < length; ++i) {
            module << "\n\nclass Base" << i << "(Base" << i - 1 << "):\n";
            module << "    def test_" << i << "(self):\n        pass\n";
        }
        module << "\n\nclass TestLeaf(Base" << length - 1 << "):\n    pass\n";
    }
    ~ChainProject() { std::filesystem::remove_all(m_root); }
    ChainProject(const ChainProject&) = delete;
    ChainProject& operator=(const ChainProject&) = delete;

    const std::string& root() const { return m_root; }

private:
    std::string m_root;
};

const ChainProject& project(int length) {
    static std::map<int, ChainProject> projects;
    return projects.try_emplace(length, length).first->second;
}

void BM_CollectClassChain(benchmark::State& state) {
    const int length = static_cast<int>(state.range(0));
    const ChainProject& chain = project(length);
    const vorn::Settings settings = vorn::settings_from_config(chain.root(), std::nullopt, {});
    std::size_t tests = 0;
    for (auto _ : state) {
        const std::vector<vorn::CollectedFile> collected =
            vorn::collect_tests({chain.root()}, settings, std::nullopt, nullptr);
        tests = collected.empty() ? 0 : collected.front().tests.size();
        benchmark::DoNotOptimize(tests);
    }
    if (tests != static_cast<std::size_t>(length)) {
        state.SkipWithError("the test class does not list every inherited test");
    }
    state.counters["classes"] = static_cast<double>(length + 1);
    state.counters["tests"] = static_cast<double>(tests);
}
BENCHMARK(BM_CollectClassChain)->Arg(800)->Arg(3200)->Arg(12800)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
