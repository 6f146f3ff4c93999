// File analysis; see file_analysis.h.
#include "collector/file_analysis.h"

#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "collector/module_visitor.h"
#include "platform/files.h"
#include "platform/output.h"

namespace vorn {

namespace py = vorn::python;

namespace {

// Byte offsets in the syntax tree are 32-bit, so a source must stay below 4 GiB.
constexpr uint64_t kMaxSourceBytes = 0xFFFF'FFFFull;

void warn_skipping(const std::string& path, std::string_view reason) {
    std::string line = "vorn: warning: skipping ";
    line += platform::to_utf8_lossy(path);
    line += " (";
    line += reason;
    line += ")\n";
    platform::write_stderr(line);
}

// Keeps the last definition of each name, classes and functions alike, in
// the source order of those last definitions.
void keep_last_definitions(std::vector<DefinitionRecord>& definitions) {
    std::unordered_set<std::string_view> seen;
    std::vector<bool> keep(definitions.size(), false);
    for (size_t i = definitions.size(); i-- > 0;) keep[i] = seen.insert(definitions[i].name()).second;
    size_t out = 0;
    for (size_t i = 0; i < definitions.size(); ++i) {
        if (keep[i]) {
            if (out != i) definitions[out] = std::move(definitions[i]);
            ++out;
        }
    }
    definitions.resize(out);
}

}  // namespace

std::shared_ptr<const ModuleInfo> analyze_file(const std::string& path) {
    // A source the parser cannot take is refused before it is read whole.
    if (auto meta = platform::metadata(path); meta && meta->size > kMaxSourceBytes) {
        warn_skipping(path, "file is 4 GiB or larger, more than a Python source may hold");
        return nullptr;
    }
    auto text = platform::read_file(path);
    if (!text) {
        warn_skipping(path, text.error());
        return nullptr;
    }
    if (!platform::is_valid_utf8(*text)) {
        warn_skipping(path, platform::kInvalidUtf8Message);
        return nullptr;
    }
    auto info = analyze_source(path, *text);
    if (!info) {
        warn_skipping(path, "parse error: " + py::to_string(info.error()));
        return nullptr;
    }
    return std::move(*info);
}

Expected<std::shared_ptr<const ModuleInfo>, py::PythonSyntaxError> analyze_source(const std::string& path,
                                                                                  std::string_view text) {
    auto parsed = py::parse_python_module(text);
    if (!parsed) return unexpected(parsed.error());

    auto info = std::make_shared<ModuleInfo>();
    info->path = path;
    info->dir = parent_path(path).value_or(std::string());
    ParametrizeAliases aliases;
    visit_statements(parsed->body(), *info, aliases, true, true);
    keep_last_definitions(info->definitions);
    return std::shared_ptr<const ModuleInfo>(std::move(info));
}

}  // namespace vorn
