// `vorn collect` against `python -m pytest --collect-only -q` on projects with
// symbolic links and command-line paths through them, and on configuration
// only a full TOML reader gets right: both must list exactly the node IDs of
// the table. pytest takes its arguments absolute but with links in place, so
// a "tests" that links elsewhere keeps the project's rootdir, configuration
// and node IDs, and "--ignore tests/link" drops what the walk found through
// the link while the target's own path drops nothing. Each project is built
// in a temporary directory, links included.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include "support/test_support.h"

namespace vorn::test {
namespace {

struct Layout {
    std::vector<std::pair<std::string, std::string>> files;  // path, contents
    std::vector<std::pair<std::string, std::string>> links;  // link path, target as written
};

constexpr const char* kTest = "def test_x():\n    pass\n";

// proj/tests/link leads to a directory outside the project, and
// proj/tests/test_linked.py to a file there under another name.
Layout linked_directory_inside_tests() {
    return {{{"proj/pytest.ini", "[pytest]\n"},
             {"proj/tests/real/test_r.py", kTest},
             {"outside/test_a.py", kTest},
             {"outside/sub/test_s.py", kTest},
             {"outside/other.py", kTest}},
            {{"proj/tests/link", "../../outside"}, {"proj/tests/test_linked.py", "../../outside/other.py"}}};
}

// proj/tests itself is a link; only the project's python_files finds anything.
Layout tests_is_a_link() {
    return {{{"proj/pytest.ini", "[pytest]\npython_files = check_*.py\n"},
             {"proj/check_top.py", kTest},
             {"outside/check_a.py", kTest},
             {"outside/sub/check_s.py", kTest},
             {"outside/test_default.py", kTest}},
            {{"proj/tests", "../outside"}}};
}

// A line-ending backslash in a """ string, then a name beyond ASCII.
Layout pyproject_backslash_then_non_ascii() {
    return {{{"proj/pyproject.toml",
              "# \xC3\xA9\n[tool.pytest.ini_options]\npython_files = \"\"\"check_*.py \\\n    pr\xC3\xBC" "f_*.py\"\"\"\n"},
             {"proj/tests/check_a.py", kTest},
             {"proj/tests/pr\xC3\xBC" "f_b.py", kTest},
             {"proj/tests/test_c.py", kTest}},
            {}};
}

struct Case {
    const char* name;
    Layout (*layout)();
    std::vector<std::string> args;  // "{tmp}" stands for the temporary directory
    std::set<std::string> ids;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name << ": vorn collect";
    for (const std::string& arg : c.args) *os << ' ' << arg;
}

std::vector<Case> cases() {
    return {
        {"link_walked", linked_directory_inside_tests, {},
         {"tests/link/test_a.py::test_x", "tests/link/sub/test_s.py::test_x", "tests/real/test_r.py::test_x",
          "tests/test_linked.py::test_x"}},
        {"ignore_link", linked_directory_inside_tests, {"--ignore", "tests/link"},
         {"tests/real/test_r.py::test_x", "tests/test_linked.py::test_x"}},
        {"ignore_below_link", linked_directory_inside_tests, {"--ignore", "tests/link/sub"},
         {"tests/link/test_a.py::test_x", "tests/real/test_r.py::test_x", "tests/test_linked.py::test_x"}},
        {"ignore_file_link", linked_directory_inside_tests, {"--ignore=tests/test_linked.py", "tests"},
         {"tests/link/test_a.py::test_x", "tests/link/sub/test_s.py::test_x", "tests/real/test_r.py::test_x"}},
        {"ignore_link_target", linked_directory_inside_tests, {"--ignore", "{tmp}/outside", "--ignore", "../outside/other.py"},
         {"tests/link/test_a.py::test_x", "tests/link/sub/test_s.py::test_x", "tests/real/test_r.py::test_x",
          "tests/test_linked.py::test_x"}},
        {"link_root", tests_is_a_link, {"tests"}, {"tests/check_a.py::test_x", "tests/sub/check_s.py::test_x"}},
        {"below_link_root", tests_is_a_link, {"tests/sub"}, {"tests/sub/check_s.py::test_x"}},
        {"parent_of_below_link_root", tests_is_a_link, {"tests/sub/.."},
         {"tests/check_a.py::test_x", "tests/sub/check_s.py::test_x"}},
        {"selector_through_link", tests_is_a_link, {"tests/check_a.py::test_x"}, {"tests/check_a.py::test_x"}},
        {"link_root_and_ignore", tests_is_a_link, {"--ignore", "tests/sub", "tests", "check_top.py"},
         {"check_top.py::test_x", "tests/check_a.py::test_x"}},
        {"link_root_target_ignore", tests_is_a_link, {"--ignore", "../outside/sub", "tests"},
         {"tests/check_a.py::test_x", "tests/sub/check_s.py::test_x"}},
        {"pyproject_non_ascii", pyproject_backslash_then_non_ascii, {},
         {"tests/check_a.py::test_x", "tests/pr\xC3\xBC" "f_b.py::test_x"}},
    };
}

std::set<std::string> lines_until_blank(const std::string& text) {
    std::set<std::string> ids;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line) && !line.empty();) ids.insert(line);
    return ids;
}

class CollectLinks : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        const Layout layout = GetParam().layout();
        for (const auto& [path, contents] : layout.files) m_dir.write(path, contents);
        for (const auto& [link, target] : layout.links) {
            ASSERT_EQ(::symlink(target.c_str(), (m_dir / link).c_str()), 0) << link;
        }
        for (std::string arg : GetParam().args) {
            if (const std::size_t at = arg.find("{tmp}"); at != std::string::npos) arg.replace(at, 5, m_dir.path());
            m_args.push_back(arg);
        }
    }

    TempDir m_dir;
    std::vector<std::string> m_args;
};

TEST_P(CollectLinks, ListsWhatPytestCollects) {
    const ProgramOptions options{.cwd = m_dir / "proj", .env = {{"PYTHONDONTWRITEBYTECODE", "1"}}};
    std::vector<std::string> pytest = {test_python(), "-m", "pytest", "--collect-only", "-q", "-p", "no:cacheprovider"};
    pytest.insert(pytest.end(), m_args.begin(), m_args.end());
    const ProgramResult by_pytest = run_program(pytest, options);
    EXPECT_EQ(by_pytest.exit_code, 0) << by_pytest.out << by_pytest.err;
    EXPECT_EQ(lines_until_blank(by_pytest.out), GetParam().ids) << "pytest itself";

    std::vector<std::string> vorn = {"collect"};
    vorn.insert(vorn.end(), m_args.begin(), m_args.end());
    const ProgramResult by_vorn = run_vorn(vorn, options);
    EXPECT_EQ(by_vorn.exit_code, 0) << by_vorn.err;
    EXPECT_EQ(lines_until_blank(by_vorn.out), GetParam().ids) << by_vorn.err;
}

INSTANTIATE_TEST_SUITE_P(Links, CollectLinks, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vorn::test
