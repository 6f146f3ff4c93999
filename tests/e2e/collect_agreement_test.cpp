// `vorn collect` against `python -m pytest --collect-only -q` on every fixture
// project under tests/fixtures/agreement/ (each a directory with its own
// pytest.ini; a new directory is picked up without touching this file). The
// rule checked both ways: every node ID vorn prints is one pytest collects, or
// the plain name of a test whose parametrized cases pytest lists ("X" for
// pytest's "X[...]": its ids are only known when pytest runs); and every ID
// pytest collects is printed by vorn or covered by such a plain name. Each
// project is copied to a temporary directory first, so neither tool writes
// into the tree.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>

#include "support/test_support.h"

namespace vorn::test {
namespace {

std::vector<std::string> output_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The test's node ID without its parametrization: "a.py::T::t" for "a.py::T::t[1-x]".
std::string plain_name(const std::string& id) {
    const std::size_t name = id.rfind("::");
    const std::size_t bracket = id.find('[', name == std::string::npos ? 0 : name);
    return bracket == std::string::npos ? id : id.substr(0, bracket);
}

std::string joined(const std::vector<std::string>& ids) {
    std::string out;
    for (const std::string& id : ids) out += "\n  " + id;
    return out;
}

std::vector<std::string> agreement_projects() { return list_dir(fixture_path("agreement")); }

class CollectAgreement : public testing::TestWithParam<std::string> {};

TEST_P(CollectAgreement, EveryIdIsOnePytestCollects) {
    TempDir dir;
    copy_tree(fixture_path("agreement/" + GetParam()), dir.path());

    const ProgramResult vorn = run_vorn({"collect"}, ProgramOptions{.cwd = dir.path()});
    ASSERT_EQ(vorn.exit_code, 0) << vorn.err;
    const std::vector<std::string> ours = output_lines(vorn.out);

    const ProgramResult pytest =
        run_program({test_python(), "-m", "pytest", "--collect-only", "-q", "-p", "no:cacheprovider"},
                    ProgramOptions{.cwd = dir.path(), .env = {{"PYTHONDONTWRITEBYTECODE", "1"}}});
    // A collection error would leave pytest's list short: the fixture is broken.
    ASSERT_TRUE(pytest.exit_code == 0 || pytest.exit_code == 5) << pytest.out << pytest.err;
    std::set<std::string> theirs;
    std::set<std::string> parametrized;  // plain names of pytest's parametrized IDs
    for (const std::string& line : output_lines(pytest.out)) {
        if (line.empty()) break;
        theirs.insert(line);
        if (plain_name(line) != line) parametrized.insert(plain_name(line));
    }

    const std::set<std::string> printed(ours.begin(), ours.end());
    std::vector<std::string> unknown_to_pytest;
    for (const std::string& id : ours) {
        if (!theirs.contains(id) && !parametrized.contains(id)) unknown_to_pytest.push_back(id);
    }
    std::vector<std::string> missing_from_vorn;
    for (const std::string& id : theirs) {
        if (!printed.contains(id) && !printed.contains(plain_name(id))) missing_from_vorn.push_back(id);
    }
    EXPECT_THAT(unknown_to_pytest, testing::IsEmpty())
        << "IDs vorn prints that pytest does not collect:" << joined(unknown_to_pytest);
    EXPECT_THAT(missing_from_vorn, testing::IsEmpty())
        << "IDs pytest collects that vorn neither prints nor covers:" << joined(missing_from_vorn);
}

INSTANTIATE_TEST_SUITE_P(Projects, CollectAgreement, testing::ValuesIn(agreement_projects()),
                         [](const testing::TestParamInfo<std::string>& project) {
                             std::string name;
                             for (const char c : project.param) {
                                 name += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? c : '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace vorn::test
