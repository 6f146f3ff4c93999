// `vorn collect` against `python -m pytest --collect-only -q` on every fixture
// project under tests/fixtures/agreement/ (each a directory with its own
// pytest.ini; a new directory is picked up without touching this file), with
// and without a probe interpreter. The rule checked both ways: every node ID
// vorn prints is one pytest collects, or the plain name of a test whose
// parametrized cases pytest lists ("X" for pytest's "X[...]": its ids are only
// known when pytest runs); and every ID pytest collects is printed by vorn or
// covered by such a plain name. Each project is copied to a temporary
// directory first, so neither tool writes into the tree. The collect_versions
// fixture adds tests of sys.version_info, which only an interpreter decides.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>

#include "run_support.h"

namespace vorn::test {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;

std::set<std::string> nonempty_lines(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) lines.insert(line);
    }
    return lines;
}

// The test's node ID without its parametrization: "a.py::T::t" for "a.py::T::t[1-x]".
std::string plain_name(const std::string& id) {
    const std::size_t name = id.rfind("::");
    const std::size_t bracket = id.find('[', name == std::string::npos ? 0 : name);
    return bracket == std::string::npos ? id : id.substr(0, bracket);
}

std::set<std::string> vorn_ids(const std::string& dir, const std::vector<std::string>& args) {
    std::vector<std::string> full{"collect"};
    full.insert(full.end(), args.begin(), args.end());
    const ProgramResult result = run_vorn(full, ProgramOptions{.cwd = dir});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return nonempty_lines(result.out);
}

// pytest's node IDs: the lines before the first blank line.
std::set<std::string> pytest_ids(const std::string& dir, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{test_python(), "-m", "pytest", "--collect-only", "-q", "-p", "no:cacheprovider"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProgramResult result =
        run_program(argv, ProgramOptions{.cwd = dir, .env = {{"PYTHONDONTWRITEBYTECODE", "1"}}});
    // A collection error would leave pytest's list short: the fixture is broken.
    EXPECT_TRUE(result.exit_code == 0 || result.exit_code == 5) << result.out << result.err;
    std::set<std::string> ids;
    std::istringstream in(result.out);
    std::string line;
    while (std::getline(in, line) && !line.empty()) ids.insert(line);
    return ids;
}

struct Disagreement {
    std::vector<std::string> only_vorn;    // printed by vorn, unknown to pytest
    std::vector<std::string> only_pytest;  // collected by pytest, neither printed nor covered by vorn
};

Disagreement compare(const std::set<std::string>& ours, const std::set<std::string>& theirs) {
    std::set<std::string> parametrized;  // plain names of pytest's parametrized IDs
    for (const std::string& id : theirs) {
        if (plain_name(id) != id) parametrized.insert(plain_name(id));
    }
    Disagreement out;
    for (const std::string& id : ours) {
        if (!theirs.contains(id) && !parametrized.contains(id)) out.only_vorn.push_back(id);
    }
    for (const std::string& id : theirs) {
        if (!ours.contains(id) && !ours.contains(plain_name(id))) out.only_pytest.push_back(id);
    }
    return out;
}

std::string joined(const std::vector<std::string>& ids) {
    std::string out;
    for (const std::string& id : ids) out += "\n  " + id;
    return out;
}

void expect_agreement(const std::string& dir, const std::vector<std::string>& vorn_args,
                      const std::vector<std::string>& pytest_args = {}) {
    const Disagreement d = compare(vorn_ids(dir, vorn_args), pytest_ids(dir, pytest_args));
    EXPECT_THAT(d.only_vorn, IsEmpty()) << "vorn collect " << testing::PrintToString(vorn_args)
                                        << ": IDs vorn prints that pytest does not collect:" << joined(d.only_vorn);
    EXPECT_THAT(d.only_pytest, IsEmpty()) << "vorn collect " << testing::PrintToString(vorn_args)
                                          << ": IDs pytest collects that vorn neither prints nor covers:"
                                          << joined(d.only_pytest);
}

TEST(CollectAgreementRule, PlainNamesCoverParametrizedCasesOnly) {
    const Disagreement d = compare({"a.py::t", "a.py::p", "a.py::extra", "a.py::q[1]"},
                                   {"a.py::t", "a.py::p[1]", "a.py::p[2]", "a.py::q", "a.py::missing[x]"});
    EXPECT_EQ(d.only_vorn, (std::vector<std::string>{"a.py::extra", "a.py::q[1]"}));
    EXPECT_EQ(d.only_pytest, (std::vector<std::string>{"a.py::missing[x]", "a.py::q"}));
}

std::vector<std::string> agreement_projects() { return list_dir(fixture_path("agreement")); }

class CollectAgreement : public testing::TestWithParam<std::string> {};

TEST_P(CollectAgreement, EveryIdIsOnePytestCollects) {
    TempDir dir;
    copy_tree(fixture_path("agreement/" + GetParam()), dir.path());
    expect_agreement(dir.path(), {});
    expect_agreement(dir.path(), {"--python", test_python()});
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
// both worker modes.
TEST_F(KeywordRun, RunsWhatPytestRuns) {
    for (const char* expression : {"fastpkg", "slow"}) {
        const PytestCounts expected = pytest_counts(m_dir.path(), {"-k", expression});
        EXPECT_NE(expected.passed, 0u) << expression;
        for (const bool warm : {false, true}) {
            SCOPED_TRACE(std::string(expression) + (warm ? " warm" : " subprocess"));
            std::vector<std::string> args{"-k", expression, "-n", "2"};
            if (warm) args.push_back("--warm");
            const ProgramResult result = run(args);
            EXPECT_EQ(result.exit_code, 0) << result.err;
            std::ostringstream summary;
            summary << "vorn: " << expected.passed << " passed, 0 failed, 0 skipped";
            EXPECT_THAT(result.err, HasSubstr(summary.str()));
        }
    }
}

// Version tests, in test modules and conftests, are decided by the
// interpreter named with --python; without one, every branch of them stays.
TEST(CollectAgreementVersions, VersionTestsNeedTheInterpreter) {
    TempDir dir;
    copy_tree(fixture_path("collect_versions"), dir.path());
    expect_agreement(dir.path(), {"--python", test_python()});

    // Without it the conftest's ignore entry, under a test that is not known,
    // is kept as ignore entries under any unknown test are.
    const Disagreement d = compare(vorn_ids(dir.path(), {}), pytest_ids(dir.path()));
    EXPECT_EQ(d.only_pytest, std::vector<std::string>{"test_kept_on_3.py::test_kept_on_3"});
    EXPECT_THAT(d.only_vorn, testing::UnorderedElementsAre("test_versions.py::test_on_2", "test_versions.py::test_before_3",
                                                           "test_versions.py::test_never",
                                                           "test_versions.py::test_far_future"));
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
    EXPECT_THAT(result.err, HasSubstr("vorn: running 4 tests across 1 subprocess workers\n"));
    EXPECT_THAT(result.err, HasSubstr("vorn: 4 passed, 0 failed, 0 skipped"));
}

}  // namespace
}  // namespace vorn::test
