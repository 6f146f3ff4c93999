// `vorn collect` against `python -m pytest --collect-only -q` on every fixture
// project under tests/fixtures/agreement/ (each a directory with its own
// pytest.ini; a new directory is picked up without touching this file), with
// and without a probe interpreter. The rule checked both ways: every node ID
// vorn prints is one pytest collects, or the plain name of a test whose
// parametrized cases pytest lists ("X" for pytest's "X[...]": its ids are only
// known when pytest runs), or the path of an existing file whose tests a
// conftest's hook decides on (it stands for whatever pytest collects there);
// and every ID pytest collects is printed by vorn or covered by such a plain
// name or path. In the projects named "order_...", the IDs both print also
// come in the same order within each file. Each project is copied to a temporary
// directory first, so neither tool writes into the tree. The collect_versions
// fixture adds tests of sys.version_info, which only an interpreter decides.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "run_support.h"

namespace vorn::test {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;

std::vector<std::string> nonempty_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::set<std::string> as_set(const std::vector<std::string>& ids) { return {ids.begin(), ids.end()}; }

// The test's node ID without its parametrization: "a.py::T::t" for "a.py::T::t[1-x]".
std::string plain_name(const std::string& id) {
    const std::size_t name = id.rfind("::");
    const std::size_t bracket = id.find('[', name == std::string::npos ? 0 : name);
    return bracket == std::string::npos ? id : id.substr(0, bracket);
}

// In the order printed.
std::vector<std::string> vorn_ids_in_order(const std::string& dir, const std::vector<std::string>& args) {
    std::vector<std::string> full{"collect"};
    full.insert(full.end(), args.begin(), args.end());
    const ProgramResult result = run_vorn(full, ProgramOptions{.cwd = dir});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return nonempty_lines(result.out);
}

std::set<std::string> vorn_ids(const std::string& dir, const std::vector<std::string>& args) {
    return as_set(vorn_ids_in_order(dir, args));
}

// pytest's node IDs, in its order: the lines before the first blank line.
std::vector<std::string> pytest_ids_in_order(const std::string& dir, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{test_python(), "-m", "pytest", "--collect-only", "-q", "-p", "no:cacheprovider"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProgramResult result =
        run_program(argv, ProgramOptions{.cwd = dir, .env = {{"PYTHONDONTWRITEBYTECODE", "1"}}});
    // A collection error would leave pytest's list short: the fixture is broken.
    EXPECT_TRUE(result.exit_code == 0 || result.exit_code == 5) << result.out << result.err;
    std::vector<std::string> ids;
    std::istringstream in(result.out);
    std::string line;
    while (std::getline(in, line) && !line.empty()) ids.push_back(line);
    return ids;
}

std::set<std::string> pytest_ids(const std::string& dir, const std::vector<std::string>& args = {}) {
    return as_set(pytest_ids_in_order(dir, args));
}

struct Disagreement {
    std::vector<std::string> only_vorn;    // printed by vorn, unknown to pytest
    std::vector<std::string> only_pytest;  // collected by pytest, neither printed nor covered by vorn
};

bool is_file_line(const std::string& line) { return line.find("::") == std::string::npos; }

// The file part of a node ID.
std::string file_of(const std::string& id) { return id.substr(0, id.find("::")); }

// File lines are checked against the project's files by the caller.
Disagreement compare(const std::set<std::string>& ours, const std::set<std::string>& theirs) {
    std::set<std::string> parametrized;  // plain names of pytest's parametrized IDs
    for (const std::string& id : theirs) {
        if (plain_name(id) != id) parametrized.insert(plain_name(id));
    }
    Disagreement out;
    for (const std::string& id : ours) {
        if (!is_file_line(id) && !theirs.contains(id) && !parametrized.contains(id)) out.only_vorn.push_back(id);
    }
    for (const std::string& id : theirs) {
        if (!ours.contains(id) && !ours.contains(plain_name(id)) && !ours.contains(file_of(id))) {
            out.only_pytest.push_back(id);
        }
    }
    return out;
}

// The IDs both lists hold, each list's in its own order, file by file (the
// order of the files themselves is the walk's, not compared here); equal
// when the two orders agree within every file.
std::pair<std::vector<std::string>, std::vector<std::string>> shared_in_order(const std::vector<std::string>& ours,
                                                                              const std::vector<std::string>& theirs) {
    const std::set<std::string> our_set = as_set(ours);
    const std::set<std::string> their_set = as_set(theirs);
    const auto by_file = [](const std::vector<std::string>& ids, const std::set<std::string>& keep) {
        std::map<std::string, std::vector<std::string>> files;
        for (const std::string& id : ids) {
            if (keep.contains(id)) files[file_of(id)].push_back(id);
        }
        std::vector<std::string> out;
        for (auto& [file, file_ids] : files) out.insert(out.end(), file_ids.begin(), file_ids.end());
        return out;
    };
    return {by_file(ours, their_set), by_file(theirs, our_set)};
}

std::string joined(const std::vector<std::string>& ids) {
    std::string out;
    for (const std::string& id : ids) out += "\n  " + id;
    return out;
}

enum class Order : bool { Ignored, Compared };

void expect_agreement(const std::string& dir, const std::vector<std::string>& vorn_args,
                      const std::vector<std::string>& paths = {}, Order order = Order::Ignored) {
    std::vector<std::string> args = vorn_args;
    args.insert(args.end(), paths.begin(), paths.end());
    const std::vector<std::string> ours_in_order = vorn_ids_in_order(dir, args);
    const std::vector<std::string> theirs_in_order = pytest_ids_in_order(dir, paths);
    if (order == Order::Compared) {
        const auto [our_order, their_order] = shared_in_order(ours_in_order, theirs_in_order);
        EXPECT_EQ(our_order, their_order) << "vorn collect " << testing::PrintToString(vorn_args)
                                          << ": the IDs both list, in vorn's order:" << joined(our_order)
                                          << "\nand in pytest's:" << joined(their_order);
    }
    const std::set<std::string> ours = as_set(ours_in_order);
    for (const std::string& line : ours) {
        if (is_file_line(line)) {
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(dir) / line))
                << "vorn collect " << testing::PrintToString(vorn_args) << " prints " << line
                << ", which is neither a test nor a file of the project";
        }
    }
    const Disagreement d = compare(ours, as_set(theirs_in_order));
    EXPECT_THAT(d.only_vorn, IsEmpty()) << "vorn collect " << testing::PrintToString(vorn_args)
                                        << ": IDs vorn prints that pytest does not collect:" << joined(d.only_vorn);
    EXPECT_THAT(d.only_pytest, IsEmpty()) << "vorn collect " << testing::PrintToString(vorn_args)
                                          << ": IDs pytest collects that vorn neither prints nor covers:"
                                          << joined(d.only_pytest);
}

TEST(CollectAgreementRule, PlainNamesCoverParametrizedCasesOnly) {
    const Disagreement d = compare({"a.py::t", "a.py::p", "a.py::extra", "a.py::q[1]", "h/b.py"},
                                   {"a.py::t", "a.py::p[1]", "a.py::p[2]", "a.py::q", "a.py::missing[x]",
                                    "h/b.py::T::t", "h/b.py::u[1]", "h/c.py::t"});
    EXPECT_EQ(d.only_vorn, (std::vector<std::string>{"a.py::extra", "a.py::q[1]"}));
    EXPECT_EQ(d.only_pytest, (std::vector<std::string>{"a.py::missing[x]", "a.py::q", "h/c.py::t"}));
}

TEST(CollectAgreementRule, OrderIsComparedOnSharedIdsWithinEachFile) {
    const auto [ours, theirs] =
        shared_in_order({"b.py::x", "a.py::t", "a.py::only_ours", "a.py::u[1]", "a.py::v"},
                        {"a.py::u[1]", "a.py::only_theirs", "a.py::t", "a.py::v", "b.py::x"});
    EXPECT_EQ(ours, (std::vector<std::string>{"a.py::t", "a.py::u[1]", "a.py::v", "b.py::x"}));
    EXPECT_EQ(theirs, (std::vector<std::string>{"a.py::u[1]", "a.py::t", "a.py::v", "b.py::x"}));
}

std::vector<std::string> agreement_projects() { return list_dir(fixture_path("agreement")); }

class CollectAgreement : public testing::TestWithParam<std::string> {};

TEST_P(CollectAgreement, EveryIdIsOnePytestCollects) {
    TempDir dir;
    copy_tree(fixture_path("agreement/" + GetParam()), dir.path());
    const Order order = GetParam().starts_with("order_") ? Order::Compared : Order::Ignored;
    expect_agreement(dir.path(), {}, {}, order);
    expect_agreement(dir.path(), {"--python", test_python()}, {}, order);
}

INSTANTIATE_TEST_SUITE_P(Projects, CollectAgreement, testing::ValuesIn(agreement_projects()),
                         [](const testing::TestParamInfo<std::string>& project) {
                             std::string name;
                             for (const char c : project.param) {
                                 name += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? c : '_';
                             }
                             return name;
                         });

// -k selects what pytest's keyword matcher selects: each word against each
// name pytest knows a test by (its package, its module, its classes, its
// function with the parametrization, its marks and its function's
// attributes), never against a text joining them.
TEST(CollectAgreementKeywords, SelectsWhatPytestSelects) {
    TempDir dir;
    copy_tree(fixture_path("agreement/keyword_names"), dir.path());
    const char* const expressions[] = {
        "fastpkg",         // the package; its sub-package's module is not in it, a plain directory's is
        "FASTPKG",         // case-insensitive
        "sub",             // the nearest package only
        "test_fast.py",    // a module in a package: its file name
        "fastpkg/test_fast",  // ... and never its path
        "unit",            // a module outside a package: its path from rootdir
        "tests/unit/test_api",
        "slow",            // a mark on the function
        "aliased",         // a mark through a module-level alias
        "modmark",         // the module's pytestmark
        "clsmark",         // the class's mark
        "meth",
        "parametrize",
        "pytestmark",      // the attribute a mark decorator sets on the function
        "special",         // an attribute set on the function, and a function named so
        "other",
        "green",           // a parametrization id
        "api.py::TestUser",  // spans two names: nothing
        "not slow",
        "fastpkg and not TestGroup",
        "user and not meth",
    };
    for (const char* expression : expressions) {
        SCOPED_TRACE(expression);
        const std::set<std::string> ours = vorn_ids(dir.path(), {"-k", expression});
        const std::set<std::string> theirs = pytest_ids(dir.path(), {"-k", expression});
        EXPECT_EQ(ours, theirs);
    }
}

class KeywordRun : public RunProject {
protected:
    void SetUp() override { copy_fixture("agreement/keyword_names"); }
};

// A package name and a mark select in a run what they select in pytest, in
// both worker modes, counted as pytest counts them (an installed plugin may
// skip what a mark selects).
TEST_F(KeywordRun, RunsWhatPytestRuns) {
    for (const char* expression : {"fastpkg", "slow"}) {
        const PytestRun expected = run_pytest(m_dir.path(), {"-k", expression});
        EXPECT_NE(expected.counts.passed + expected.counts.skipped, 0u) << expression << ": pytest selects nothing";
        for (const bool warm : {false, true}) {
            SCOPED_TRACE(std::string(expression) + (warm ? " warm" : " subprocess"));
            std::vector<std::string> args{"-k", expression, "-n", "2", "--json"};
            if (warm) args.push_back("--warm");
            const ProgramResult result = run(args);
            EXPECT_EQ(result.exit_code, expected.exit_code) << result.err;
            EXPECT_EQ(run_summary_of(result.out).counts(), expected.counts) << result.err;
        }
    }
}

// pytest asks a conftest's ignore hook about what it finds below its
// arguments, never about an argument itself: a file named on the command line
// is collected whatever the hook says, and below a directory named there the
// hook still decides.
TEST(CollectAgreementHooks, NamedFilesAreCollectedWhateverTheHook) {
    TempDir dir;
    copy_tree(fixture_path("agreement/ignore_hooks"), dir.path());
    const std::vector<std::string> paths{"hooked/test_one_skipped.py", "hooked/inner", "computed/test_generated_a.py"};
    expect_agreement(dir.path(), {}, paths);
    EXPECT_EQ(vorn_ids(dir.path(), paths),
              (std::set<std::string>{"hooked/test_one_skipped.py::test_never_collected", "hooked/inner/test_inner.py",
                                     "computed/test_generated_a.py::test_generated"}));
}

// pytest tests collect_ignore(_glob) against the directories it enters below
// an argument and the files it finds there, never against an argument
// itself: a file or directory named on the command line is collected even
// when a conftest's list names it.
TEST(CollectAgreementIgnoreLists, NamedPathsAreCollectedWhateverTheLists) {
    TempDir dir;
    dir.write("pytest.ini", "[pytest]\n");
    dir.write("conftest.py", "collect_ignore = ['t/test_ig.py', 't/sub']\ncollect_ignore_glob = ['t/g*']\n");
    for (const char* file : {"t/test_ig.py", "t/test_ok.py", "t/sub/test_s.py", "t/sub/deeper/test_d.py",
                             "t/gdir/test_g.py"}) {
        dir.write(file, "def test_it():\n    pass\n");
    }
    for (const std::vector<std::string>& paths :
         {std::vector<std::string>{}, {"t"}, {"t/test_ig.py"}, {"t/sub"}, {"t/sub/deeper"}, {"t/gdir"},
          {"t/gdir/test_g.py"}, {"t/test_ig.py", "t/sub/test_s.py", "t/test_ok.py"}}) {
        SCOPED_TRACE(testing::PrintToString(paths));
        expect_agreement(dir.path(), {}, paths);
    }
    EXPECT_EQ(vorn_ids(dir.path(), {"t/test_ig.py"}), (std::set<std::string>{"t/test_ig.py::test_it"}));
}

// A module that skips itself when a from-import fails is skipped when the
// name is missing from a module that imports (a platform's extension), and
// collected when the name is an attribute or a submodule not imported yet.
TEST(CollectAgreementProbes, FromImportsAreProbedAsWritten) {
    TempDir dir;
    dir.write("pytest.ini", "[pytest]\n");
    const std::string skip = "except ImportError:\n    pytest.skip('no', allow_module_level=True)\n\n\n";
    dir.write("test_missing_name.py", "import pytest\ntry:\n    from json import no_such_name\n" + skip +
                                          "def test_missing():\n    pass\n");
    dir.write("test_attribute.py", "import pytest\ntry:\n    from os import path\n" + skip +
                                       "def test_attribute():\n    pass\n");
    dir.write("test_submodule.py", "import pytest\ntry:\n    from xml import dom\n" + skip +
                                       "def test_submodule():\n    pass\n");
    dir.write("test_flag.py",
              "try:\n    from json import no_such_name\n    HAVE = True\nexcept ImportError:\n    HAVE = False\n"
              "if HAVE:\n    def test_with():\n        pass\nelse:\n    def test_without():\n        pass\n");
    expect_agreement(dir.path(), {"--python", test_python()});
    EXPECT_EQ(vorn_ids(dir.path(), {"--python", test_python()}),
              (std::set<std::string>{"test_attribute.py::test_attribute", "test_flag.py::test_without",
                                     "test_submodule.py::test_submodule"}));
}

// testpaths counts only from rootdir: run from a subdirectory, both collect
// that subdirectory (which the testpaths glob does not name) and nothing else.
TEST(CollectAgreementTestpaths, FromASubdirectoryThatDirectoryIsCollected) {
    TempDir dir;
    copy_tree(fixture_path("agreement/testpaths_globs"), dir.path());
    for (const char* sub : {"pkg", "pkgs/b", "pkgs/a/tests"}) {
        SCOPED_TRACE(sub);
        expect_agreement(dir / sub, {});
        expect_agreement(dir / sub, {"--python", test_python()});
    }
    EXPECT_EQ(vorn_ids(dir / "pkg", {}), std::set<std::string>{"pkg/test_p.py::test_p"});
}

// What counts as a configuration file depends on the pytest: the installed
// 7.2 reads no bare [tool.pytest] table and takes no pyproject.toml without
// settings as its file. Given the interpreter, vorn reads them as it does;
// without one it keeps the newest pytest's rules.
TEST(CollectAgreementVersions, ConfigurationFilesAsTheInstalledPytestReadsThem) {
    TempDir dir;
    dir.write("proj/pyproject.toml", "[tool.pytest]\ntestpaths = [\"tests\"]\n");
    dir.write("proj/tests/test_t.py", "def test_t():\n    pass\n");
    dir.write("proj/bench/test_b.py", "def test_b():\n    pass\n");
    dir.write("other/conftest.py", "collect_ignore = ['proj/test_x.py']\n");
    dir.write("other/proj/pyproject.toml", "[tool.black]\nline-length = 80\n");
    dir.write("other/proj/test_x.py", "def test_x():\n    pass\n");
    dir.write("other/proj/test_y.py", "def test_y():\n    pass\n");
    for (const char* project : {"proj", "other/proj"}) {
        SCOPED_TRACE(project);
        expect_agreement(dir / project, {"--python", test_python()});
    }
    EXPECT_EQ(vorn_ids(dir / "proj", {}), std::set<std::string>{"tests/test_t.py::test_t"});
    EXPECT_EQ(vorn_ids(dir / "other/proj", {}),
              (std::set<std::string>{"test_x.py::test_x", "test_y.py::test_y"}));
}

// Version tests, in test modules and conftests, are decided by the
// interpreter named with --python; without one, every branch of them stays.
TEST(CollectAgreementVersions, VersionTestsNeedTheInterpreter) {
    TempDir dir;
    copy_tree(fixture_path("collect_versions"), dir.path());
    expect_agreement(dir.path(), {"--python", test_python()});

    // Without it, what every Python 3 answers alike is still decided; the
    // rest keeps every branch, and the file the conftest's ignore entry names
    // under a test that is not known is left to pytest with its directory,
    // as a file line.
    const std::set<std::string> without = vorn_ids(dir.path(), {});
    const Disagreement d = compare(without, pytest_ids(dir.path()));
    EXPECT_THAT(d.only_pytest, IsEmpty());
    EXPECT_TRUE(without.contains("since38/test_kept_since_38.py"));
    EXPECT_THAT(d.only_vorn, testing::UnorderedElementsAre("test_versions.py::test_before_38"));
}

class VersionRun : public RunProject {
protected:
    void SetUp() override { copy_fixture("collect_versions"); }
};

// A run always knows its interpreter: it hands pytest only the version
// branches that interpreter takes, and every one of them runs.
TEST_F(VersionRun, RunsTheBranchesOfItsInterpreter) {
    const ProgramResult result = run({"-n", "1"});
    EXPECT_EQ(result.exit_code, 0) << result.err << result.out;
    EXPECT_THAT(result.err, HasSubstr("vorn: running 5 tests across 1 subprocess workers\n"));
    EXPECT_THAT(result.err, HasSubstr("vorn: 5 passed, 0 failed, 0 skipped"));
}

}  // namespace
}  // namespace vorn::test
