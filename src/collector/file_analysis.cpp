// File analysis; see file_analysis.h.
#include "collector/file_analysis.h"

#include <cstdint>
#include <string_view>

#include "collector/import_scan.h"
#include "collector/module_visitor.h"
#include "collector/runtime_names.h"
#include "platform/files.h"
#include "platform/output.h"
#include "platform/paths.h"

namespace vorn {

namespace py = vorn::python;

namespace {

// Byte offsets in the syntax tree are 32-bit, so a source must stay below 4 GiB.
constexpr uint64_t kMaxSourceBytes = 0xFFFF'FFFFull;

// The line is built whole before one write to standard error, so warnings from parallel analyses
// never interleave; a path that is not UTF-8 is printed lossily rather than dropped.
void warn_skipping(const std::string& path, std::string_view reason) {
    std::string line = "vorn: warning: skipping ";
    line += platform::to_utf8_lossy(path);
    line += " (";
    line += reason;
    line += ")\n";
    platform::write_stderr(line);
}

}  // namespace

std::shared_ptr<const ModuleInfo> analyze_file(const std::string& path, const PythonVersion* version) {
    // A source the parser cannot take is refused before it is read whole.
    if (auto meta = platform::metadata(path); meta && meta->size > kMaxSourceBytes) {
        // The limit is 0xFFFFFFFF, so a size of exactly 4 GiB is refused; if metadata cannot be
        // read, read_file below reports the failure instead.
        warn_skipping(path, "file is 4 GiB or larger, more than a Python source may hold");
        return nullptr;
    }
    auto text = platform::read_file(path);
    if (!text) {
        warn_skipping(path, text.error());
        return nullptr;
    }
    // Checked before parsing, so the parser only ever sees valid UTF-8.
    if (!platform::is_valid_utf8(*text)) {
        warn_skipping(path, platform::kInvalidUtf8Message);
        return nullptr;
    }
    auto info = analyze_source(path, *text, version);
    if (!info) {
        warn_skipping(path, "parse error: " + py::to_string(info.error()));
        return nullptr;
    }
    return std::move(*info);
}

Expected<std::shared_ptr<const ModuleInfo>, py::PythonSyntaxError> analyze_source(const std::string& path,
                                                                                  std::string_view text,
                                                                                  const PythonVersion* version) {
    auto parsed = py::parse_python_module(text);
    if (!parsed) return unexpected(parsed.error());

    auto info = std::make_shared<ModuleInfo>();
    info->path = path;
    // With no parent, `dir` is empty.
    info->dir = std::string(platform::path_parent(path).value_or(""));
    // Aliases start empty for each module, so none carry over from another file.
    ParametrizeAliases aliases;
    visit_statements(parsed->body(), *info, aliases, true, true, version);
    // Import references and run-time bindings are read from the same parsed body after the visit,
    // using the source text alongside the tree.
    info->import_refs = scan_import_refs(parsed->body(), info->dir, text);
    info->binds_names_at_run_time = binds_names_at_run_time(parsed->body(), text);
    // Classes and functions share one name space.
    keep_last_by_name(info->definitions);
    // The module is handed out read-only, so holders of the shared pointer cannot change it.
    return std::shared_ptr<const ModuleInfo>(std::move(info));
}

}  // namespace vorn
