// vorn's TOML readers against Python's tomllib, the reader pytest uses: over
// every .toml file below the fixtures, /usr/share/doc and /usr/lib/python3
// (and the roots named in $VORN_TOML_CORPUS, ':'-separated, for a wider run
// such as "/"), a file must parse for vorn exactly when it parses for tomllib,
// and a parsed file must give the same pytest settings. tomllib_dump.py says
// what tomllib makes of each file; this side reads the same files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/toml_reader.h"
#include "platform/json.h"
#include "support/test_support.h"

namespace vorn {
namespace {

std::optional<ConfigMap> map_of(const json::Value& value) {
    const json::Object* object = value.get<json::Object>();
    if (!object) return std::nullopt;
    ConfigMap map;
    for (const auto& [key, items] : *object) {
        std::vector<std::string>& list = map[key];
        for (const json::Value& item : *items.get<json::Array>()) list.push_back(*item.get<std::string>());
    }
    return map;
}

const json::Value& member(const json::Value& record, const std::string& name) {
    static const json::Value null;
    for (const auto& [key, value] : *record.get<json::Object>()) {
        if (key == name) return value;
    }
    return null;
}

TEST(TomlAgainstTomllib, EveryFileReadsAsTomllibReadsIt) {
    std::vector<std::string> argv = {test::test_python(), std::string(VORN_SOURCE_DIR) + "/tests/unit/config/tomllib_dump.py",
                                     test::fixture_path(""), "/usr/share/doc", "/usr/lib/python3"};
    if (const char* more = std::getenv("VORN_TOML_CORPUS")) {
        std::stringstream roots(more);
        for (std::string root; std::getline(roots, root, ':');) {
            if (!root.empty()) argv.push_back(root);
        }
    }
    const test::ProgramResult dump = test::run_program(argv, {.timeout_seconds = 1800});
    ASSERT_EQ(dump.exit_code, 0) << dump.err;

    std::size_t files = 0;
    std::size_t parsed = 0;
    std::stringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);) {
        Expected<json::Value> record = json::parse(line);
        ASSERT_TRUE(record.has_value()) << line;
        const std::string path = *member(*record, "path").get<std::string>();
        const bool ok = *member(*record, "ok").get<bool>();
        const std::string text = test::read_file(path);
        ++files;
        const std::optional<ConfigMap> pytest = read_pytest_toml(text);
        EXPECT_EQ(pytest.has_value(), ok) << path << (ok ? ": tomllib reads it" : ": tomllib refuses it");
        if (!ok || !pytest) continue;
        ++parsed;
        EXPECT_EQ(pytest, map_of(member(*record, "pytest"))) << path;
        EXPECT_EQ(read_pyproject_toml(text), map_of(member(*record, "pyproject"))) << path;
    }
    // The fixtures alone hold documents of both kinds.
    EXPECT_GT(parsed, 0u);
    EXPECT_GT(files, parsed);
    std::cout << "[ info ] " << files << " TOML files compared, " << parsed << " of them documents\n";
}

}  // namespace
}  // namespace vorn
