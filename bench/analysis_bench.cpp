// Module analysis speed: a typical test module (imports, marks, fixtures,
// parametrized functions, test classes) parsed alone and parsed and analysed,
// so that the statement visitor's share of the time stays visible; and the
// decimal rendering of a huge hexadecimal parametrize value.
#include <benchmark/benchmark.h>

#include <string>

#include "collector/file_analysis.h"
#include "collector/module_visitor.h"
#include "params/int_literal.h"
#include "python/parser.h"

namespace {

// Builds a module from a fixed header (imports, a module-level mark list, a mark alias `slow`, a
// try/except import that sets HAVE_NUMPY, and a parametrized fixture) plus, for each i, one
// parametrized function that also uses the alias and one class with two marked test methods. For
// tests=10 that gives 10 functions and 10 classes, and for tests=200 it gives 200 of each.
std::string test_module(int tests) {
    std::string source =
        "import os\nimport sys\nimport pytest\nfrom .helpers import make_client, Base\n\n"
        "pytestmark = [pytest.mark.integration]\n"
        "slow = pytest.mark.slow\n"
        "try:\n    import numpy\n    HAVE_NUMPY = True\nexcept ImportError:\n    HAVE_NUMPY = False\n\n"
        "@pytest.fixture(params=[1, 2])\ndef client(request, tmp_path):\n    return make_client(request.param)\n\n";
    for (int i = 0; i < tests; ++i) {
        std::string n = std::to_string(i);
        source += "@pytest.mark.parametrize('a, b', [(1, 'x'), (2, 'y'), (-3, None)])\n@slow\n"
                  "def test_values_" + n + "(a, b, client):\n    assert a\n\n";
        source += "class TestGroup" + n + "(Base):\n"
                  "    @pytest.mark.usefixtures('db')\n"
                  "    def test_one(self):\n        assert make_client() is not None\n\n"
                  "    @pytest.mark.skipif(sys.platform == 'win32', reason='posix only')\n"
                  "    def test_two(self, tmp_path):\n        if not tmp_path:\n            pytest.skip('none')\n\n";
        // Every tenth i also adds a test defined under `if HAVE_NUMPY:`. Because i=0 qualifies,
        // tests=10 adds 1 such test and tests=200 adds 20.
        if (i % 10 == 0) source += "if HAVE_NUMPY:\n    def test_numpy_" + n + "():\n        assert numpy.zeros(3).sum() == 0\n\n";
    }
    return source;
}

void BM_ParseOnly(benchmark::State& state) {
    // The source is generated before the timed loop, so only parsing is measured here.
    const std::string source = test_module(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Parsing alone is the baseline: subtracting this from BM_AnalyzeSource at the same Arg
        // leaves the cost of analysis.
        auto parsed = vorn::python::parse_python_module(source);
        benchmark::DoNotOptimize(parsed);
    }
    // Reporting bytes as iterations times the source size turns the results into throughput that
    // can be compared between the 10 and 200 sizes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_ParseOnly)->Arg(10)->Arg(200);

void BM_AnalyzeSource(benchmark::State& state) {
    const std::string source = test_module(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Times parsing and analysis together, taking the same source text as BM_ParseOnly plus a
        // module path.
        auto info = vorn::analyze_source("/proj/tests/test_module.py", source);
        benchmark::DoNotOptimize(info);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_AnalyzeSource)->Arg(10)->Arg(200);

// The visitor alone, over a tree parsed once; the records are built and
// freed on every iteration.
void BM_VisitStatements(benchmark::State& state) {
    const std::string source = test_module(static_cast<int>(state.range(0)));
    // The tree is parsed once, outside the loop, so each iteration times only the statement
    // visitor walking parsed->body().
    auto parsed = vorn::python::parse_python_module(source);
    for (auto _ : state) {
        // A fresh ModuleInfo and alias table are made on each iteration, so records never pile up
        // from earlier passes and every pass does the same work.
        vorn::ModuleInfo info;
        info.dir = "/proj/tests";
        vorn::ParametrizeAliases aliases;
        vorn::visit_statements(parsed->body(), info, aliases, true, true);
        benchmark::DoNotOptimize(info);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_VisitStatements)->Arg(10)->Arg(200);

void BM_HugeHexLiteral(benchmark::State& state) {
    // The literal is "0x" followed by N 'f' digits, which is 2^(4N)-1. Arg 64 is a 256-bit value
    // with 78 decimal digits; Arg 4096 is a 16384-bit value with 4933 decimal digits.
    const std::string literal = "0x" + std::string(static_cast<size_t>(state.range(0)), 'f');
    // Passing the result to DoNotOptimize stops the conversion from being optimised away.
    for (auto _ : state) benchmark::DoNotOptimize(vorn::integer_literal_decimal(literal));
}
BENCHMARK(BM_HugeHexLiteral)->Arg(64)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
