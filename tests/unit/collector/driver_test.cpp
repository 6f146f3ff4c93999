// The collection driver's interpreter questions: one importorskip probe per
// distinct name, its exact script and argument, what is stored from its
// output, and the interpreter's version.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "collector/collection_driver.h"
#include "collector/probes.h"
#include "collector_test_util.h"

namespace vorn::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using testing::UnorderedElementsAre;

TEST(ImportorskipProbe, ScriptIsExact) {
    EXPECT_EQ(kImportorskipProbe.size(), 399u);
    EXPECT_EQ(kImportorskipProbe[0], '\n');
    // The real interpreter answers with one JSON object of booleans; "X:Y"
    // is `from X import Y`, an attribute or a submodule not imported yet.
    const auto answers = run_importorskip_probe(
        test_python(), {"json", "vorn_missing_xyz", "json", "os:path", "xml:dom", "json:no_such_name", "vorn_missing_xyz:a"});
    using Answer = std::pair<std::string, bool>;
    EXPECT_THAT(answers, testing::Optional(ElementsAre(Answer{"json", true}, Answer{"vorn_missing_xyz", false},
                                                       Answer{"os:path", true}, Answer{"xml:dom", true},
                                                       Answer{"json:no_such_name", false},
                                                       Answer{"vorn_missing_xyz:a", false})));
}

TEST(ImportorskipProbe, OutputReading) {
    EXPECT_THAT(parse_importorskip_answers(" {\"a\": true, \"b\": false, \"a\": false}\n"),
                testing::Optional(SizeIs(3)));
    EXPECT_EQ(parse_importorskip_answers("banner\n{\"a\": true}\n"), std::nullopt);
    EXPECT_EQ(parse_importorskip_answers("{\"a\": 1}"), std::nullopt);
    EXPECT_EQ(parse_importorskip_answers("[]"), std::nullopt);
    EXPECT_EQ(parse_importorskip_answers(""), std::nullopt);
    EXPECT_EQ(parse_importorskip_answers("{\"a\": true} x"), std::nullopt);
    EXPECT_EQ(importorskip_probe_argument({"numpy", "pa\"n\\das"}), "[\"numpy\",\"pa\\\"n\\\\das\"]");
}

// Every name goes to an interpreter of its own, once, whether it comes from
// a test module or a conftest; the interpreter's facts are asked beside them.
TEST(ImportorskipProbe, OneInterpreterPerDistinctNameFromModulesAndConftests) {
    TempDir dir;
    dir.write("conftest.py", "import pytest\npytest.importorskip('pandas')\n");
    dir.write("test_a.py", "import pytest\npytest.importorskip('numpy')\ndef test_a(): pass\n");
    dir.write("test_b.py", "import pytest\nnp = pytest.importorskip('numpy')\ndef test_b(): pass\n");
    dir.write("sub/test_c.py", "def test_c(): pass\n");
    dir.write("other/conftest.py", "def helper(): pass\n");
    dir.write("other/test_d.py", "import pytest\npytest.importorskip('numpy')\ndef test_d(): pass\n");
    // Answers numpy importable, pandas not; each import check would say "not importable".
    const std::string python = write_fake_python(dir / "python",
                                                 "case \"$3\" in *numpy*) echo '{\"numpy\": true}';;"
                                                 " *pandas*) echo '{\"pandas\": false}';; *) exit 1;; esac");
    const Settings settings = project_settings(dir.path());
    const TestTable table = as_table(collect_tests({dir.path()}, settings, python, nullptr));
    EXPECT_THAT(table.at("test_a.py"), IsEmpty());  // pandas, from the conftest
    EXPECT_THAT(table.at("sub/test_c.py"), IsEmpty());
    EXPECT_THAT(table.at("other/test_d.py"), IsEmpty());
    const std::string probe(kImportorskipProbe);
    EXPECT_THAT(fake_python_calls(python),
                UnorderedElementsAre(ElementsAre("-c", probe, "[\"numpy\"]"), ElementsAre("-c", probe, "[\"pandas\"]"),
                                     ElementsAre("-c", std::string(kInterpreterQuery))));
}

TEST(ImportorskipProbe, UnusableOutputLeavesNamesToSingleChecks) {
    const struct {
        const char* answer;
    } cases[] = {
        {"echo banner; echo '{\"numpy\": true}'"},
        {"echo '{\"numpy\": 1}'"},
        {"echo '{\"scipy\": false}'"},  // not what it was asked
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("test_a.py", "import pytest\npytest.importorskip('numpy')\ndef test_a(): pass\n");
        dir.write("test_b.py", "def test_b(): pass\n");
        const std::string python = write_fake_python(
            dir / "python", std::string("case \"$2\" in *argv*) ") + c.answer + ";; *) exit 0;; esac");
        const Settings settings = project_settings(dir.path());
        const TestTable table = as_table(collect_tests({dir.path()}, settings, python, nullptr));
        EXPECT_THAT(table.at("test_a.py"), ElementsAre("test_a")) << c.answer;
        // The probe and the facts in the background, then the check; the
        // facts are not waited for, so their place in the log is not fixed.
        EXPECT_THAT(fake_python_calls(python),
                    UnorderedElementsAre(ElementsAre("-c", std::string(kImportorskipProbe), "[\"numpy\"]"),
                                         ElementsAre("-c", std::string(kInterpreterQuery)),
                                         ElementsAre("-c", import_check_script("numpy"))))
            << c.answer;
    }
}

// An import guard's module is asked in the background as well, so that
// discovery does not start an interpreter for it.
TEST(ImportorskipProbe, ImportGuardsAreAskedWithTheProbes) {
    TempDir dir;
    dir.write("test_g.py",
              "try:\n    import numpy\n    HAS = True\nexcept ImportError:\n    HAS = False\n"
              "if HAS:\n    def test_np(): pass\ndef test_plain(): pass\n");
    const std::string python =
        write_fake_python(dir / "python", "case \"$2\" in *argv*) echo '{\"numpy\": false}';; *) exit 1;; esac");
    const TestTable table = as_table(collect_tests({dir.path()}, project_settings(dir.path()), python, nullptr));
    EXPECT_THAT(table.at("test_g.py"), ElementsAre("test_plain"));
    const std::string probe(kImportorskipProbe);
    EXPECT_THAT(fake_python_calls(python), UnorderedElementsAre(ElementsAre("-c", probe, "[\"numpy\"]"),
                                                                ElementsAre("-c", std::string(kInterpreterQuery))));
}

TEST(ImportorskipProbe, NoNamesNoProcess) {
    TempDir dir;
    dir.write("test_b.py", "def test_b(): pass\n");
    const std::string python = write_fake_python(dir / "python", "exit 0");
    const Settings settings = project_settings(dir.path());
    EXPECT_THAT(collect_tests({dir.path()}, settings, python, nullptr), SizeIs(1));
    EXPECT_THAT(collect_tests({}, settings, python, nullptr), IsEmpty());
    EXPECT_THAT(fake_python_calls(python), IsEmpty());
}

// The interpreter's version, asked once when some module has a version test,
// decides those tests, in test modules and in the conftests read later; an
// answer that cannot be read leaves them unknown, so that nothing is dropped.
TEST(InterpreterQuery, VersionDecidesVersionTests) {
    TempDir dir;
    dir.write("conftest.py", "import sys\nif sys.version_info < (3, 8):\n    collect_ignore = ['sub/test_ignored.py']\n");
    dir.write("test_v.py",
              "import sys\n"
              "if sys.version_info >= (3, 8):\n    def test_new(): pass\nelse:\n    def test_old(): pass\n"
              "if sys.version_info[:2] == (3, 7):\n    def test_37(): pass\n");
    dir.write("sub/test_ignored.py", "def test_i(): pass\n");
    const Settings settings = project_settings(dir.path());
    const struct {
        const char* answer;
        std::vector<std::string> tests;
        bool ignored;
    } cases[] = {
        {R"({"path": ["/nowhere"], "version": [3, 7, 1]})", {"test_old", "test_37"}, true},
        {R"({"path": [], "version": [3, 11, 2]})", {"test_new"}, false},
        {R"({"path": [], "version": [3, 11, 2], "extra": 1})", {"test_new"}, false},
        // Unknown: every branch counts, and a file an ignore entry under it
        // names is left to pytest (in its directory), without static tests.
        {R"({"path": [], "version": [3, 11]})", {"test_new", "test_old", "test_37"}, true},
        {R"({"version": [3, 7, 1]})", {"test_new", "test_old", "test_37"}, true},
        {"not json", {"test_new", "test_old", "test_37"}, true},
    };
    int run = 0;
    for (const auto& c : cases) {
        const std::string python =
            write_fake_python(dir / ("python" + std::to_string(++run)), std::string("echo '") + c.answer + "'");
        const TestTable table = as_table(collect_tests({dir.path()}, settings, python, nullptr));
        EXPECT_EQ(table.at("test_v.py"), c.tests) << c.answer;
        EXPECT_EQ(table.at("sub/test_ignored.py").empty(), c.ignored) << c.answer;
        EXPECT_THAT(fake_python_calls(python), SizeIs(1)) << c.answer;
    }
    const TestTable without = as_table(collect_tests({dir.path()}, settings, std::nullopt, nullptr));
    EXPECT_THAT(without.at("test_v.py"), ElementsAre("test_new", "test_old", "test_37"));
}

// A conftest read during discovery asks for the version itself.
TEST(InterpreterQuery, AskedForAConftestAlone) {
    TempDir dir;
    dir.write("conftest.py", "import sys\nif sys.version_info < (3, 8):\n    collect_ignore = ['test_ignored.py']\n");
    dir.write("test_ignored.py", "def test_i(): pass\n");
    dir.write("test_kept.py", "def test_k(): pass\n");
    const std::string python = write_fake_python(dir / "python", R"(echo '{"path": [], "version": [3, 12, 0]}')");
    const TestTable table = as_table(collect_tests({dir.path()}, project_settings(dir.path()), python, nullptr));
    EXPECT_THAT(table.at("test_ignored.py"), ElementsAre("test_i"));
    EXPECT_THAT(table.at("test_kept.py"), ElementsAre("test_k"));
    EXPECT_THAT(fake_python_calls(python), ElementsAre(ElementsAre("-c", std::string(kInterpreterQuery))));
}

TEST(InterpreterQuery, RealInterpreter) {
    const InterpreterFacts facts = query_interpreter(test_python());
    ASSERT_TRUE(facts.version);
    EXPECT_EQ((*facts.version)[0], 3u);
    ASSERT_TRUE(facts.sys_path);
    EXPECT_THAT(*facts.sys_path, testing::Not(IsEmpty()));
    EXPECT_FALSE(query_interpreter("/nonexistent/python").version);
}

TEST(ImportorskipProbe, MissingInterpreterCountsEverythingImportable) {
    TempDir dir;
    dir.write("test_a.py", "import pytest\npytest.importorskip('vorn_missing_xyz')\ndef test_a(): pass\n");
    const Settings settings = project_settings(dir.path());
    const TestTable table = as_table(collect_tests({dir.path()}, settings, dir / "no-python", nullptr));
    EXPECT_THAT(table.at("test_a.py"), ElementsAre("test_a"));
}

TEST(DriverThreads, ResultsInWalkOrderWhateverTheScheduling) {
    TempDir dir;
    for (int i = 0; i < 300; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "d%02d/test_%03d.py", i % 17, i);
        dir.write(name, "def test_" + std::to_string(i) + "(): pass\n" + std::string(static_cast<std::size_t>(i) * 40, '#') + "\n");
    }
    const Settings settings = project_settings(dir.path());
    const std::vector<CollectedFile> first = collect_tests({dir.path()}, settings, std::nullopt, nullptr);
    ASSERT_THAT(first, SizeIs(300));
    for (std::size_t i = 1; i < first.size(); ++i) EXPECT_LT(first[i - 1].path, first[i].path);
    const std::vector<CollectedFile> second = collect_tests({dir.path()}, settings, std::nullopt, nullptr);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].path, second[i].path);
        EXPECT_EQ(first[i].tests, second[i].tests);
        ASSERT_THAT(first[i].tests, SizeIs(1));
        const int number = std::stoi(first[i].path.substr(first[i].path.size() - 6, 3));
        EXPECT_EQ(first[i].tests[0], "test_" + std::to_string(number));
    }
}

}  // namespace
}  // namespace vorn::test
