// The candidate table and the upward search.
#include "config/discovery.h"

#include <string_view>

#include "config/ini_reader.h"
#include "config/toml_reader.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace vorn {
namespace {

enum class Candidate { PytestToml, PytestIni, PyprojectToml, ToxIni, SetupCfg };

struct CandidateFile {
    std::string_view name;
    Candidate kind;
};

constexpr CandidateFile kCandidates[] = {
    {"pytest.toml", Candidate::PytestToml}, {".pytest.toml", Candidate::PytestToml},
    {"pytest.ini", Candidate::PytestIni},   {".pytest.ini", Candidate::PytestIni},
    {"pyproject.toml", Candidate::PyprojectToml}, {"tox.ini", Candidate::ToxIni},
    {"setup.cfg", Candidate::SetupCfg},
};

// The candidate's map when the file counts as a pytest configuration.
std::optional<ConfigMap> judge(Candidate kind, std::string_view text) {
    switch (kind) {
        case Candidate::PytestToml:
            return read_pytest_toml(text);
        case Candidate::PytestIni: {
            std::optional<ConfigMap> map = read_ini_section(text, "pytest");
            return map ? std::move(map) : ConfigMap{};
        }
        case Candidate::PyprojectToml:
            return read_pyproject_toml(text);
        case Candidate::ToxIni:
            return read_ini_section(text, "pytest");
        case Candidate::SetupCfg:
            return read_ini_section(text, "tool:pytest");
    }
    return std::nullopt;
}

}  // namespace

std::optional<DiscoveredConfig> discover_config(const std::vector<std::string>& start_dirs,
                                                const ConfigFileSystem& fs) {
    // The first "pyproject.toml" met, whatever it holds: the configuration
    // when nothing else is found.
    std::optional<std::pair<std::string, std::string>> pyproject;
    for (const std::string& start : start_dirs) {
        for (std::optional<std::string_view> dir = start; dir; dir = platform::path_parent(*dir)) {
            for (const CandidateFile& candidate : kCandidates) {
                std::string path = platform::path_join(*dir, candidate.name);
                if (!fs.is_regular_file(path)) continue;
                if (candidate.kind == Candidate::PyprojectToml && !pyproject) pyproject.emplace(*dir, path);
                std::optional<std::string> bytes = fs.read_file(path);
                // Unreadable or not UTF-8: judged as the empty text.
                std::string text = bytes && platform::is_valid_utf8(*bytes) ? std::move(*bytes) : std::string();
                if (std::optional<ConfigMap> map = judge(candidate.kind, text)) {
                    return DiscoveredConfig{std::string(*dir), std::move(path), std::move(*map)};
                }
            }
        }
    }
    if (pyproject) return DiscoveredConfig{std::move(pyproject->first), std::move(pyproject->second), {}};
    return std::nullopt;
}

}  // namespace vorn
