// Which files a run answers for in "lastfailed", and the failures named from
// rootdir whatever directory pytest was started in.
#include "runner/failure_records.h"

#include <unordered_set>

#include "platform/files.h"
#include "platform/paths.h"
#include "runner/chunks.h"

namespace vorn {

bool handed_to_pytest(const CollectedFile& file, bool whole_files) {
    if (!file.pytest_decides.empty()) return true;
    if (file.ignored) return false;
    return whole_files || file.parse_failed || !file.tests.empty();
}

namespace {

// The run paths of the files that one of `ids` belongs to (`named`), or of
// the others.
std::vector<std::string> split_files(const std::vector<std::string>& run_paths,
                                     const std::vector<std::string>& pytest_paths,
                                     const std::vector<std::string>& ids, bool named) {
    const std::unordered_set<std::string_view> known(pytest_paths.begin(), pytest_paths.end());
    std::unordered_set<std::string_view> files;
    for (std::string_view id : ids) {
        if (auto file = file_of_node_id(id, known)) files.insert(*file);
    }
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < run_paths.size(); ++i) {
        if (files.contains(pytest_paths[i]) == named) kept.push_back(run_paths[i]);
    }
    return kept;
}

}  // namespace

std::vector<std::string> paths_with_results(const std::vector<std::string>& run_paths,
                                            const std::vector<std::string>& pytest_paths,
                                            const std::vector<std::string>& unreported) {
    if (unreported.empty()) return run_paths;
    return split_files(run_paths, pytest_paths, unreported, false);
}

std::vector<std::string> files_of_ids(const std::vector<std::string>& run_paths,
                                      const std::vector<std::string>& pytest_paths,
                                      const std::vector<std::string>& ids) {
    if (ids.empty()) return {};
    return split_files(run_paths, pytest_paths, ids, true);
}

std::vector<std::string> records_of_existing_files(const std::string& rootdir,
                                                   const std::vector<std::string>& records) {
    std::vector<std::string> kept;
    kept.reserve(records.size());
    for (const std::string& record : records) {
        const std::string file = record.substr(0, record.find("::"));
        if (file.empty() || platform::metadata(platform::path_join(rootdir, file))) kept.push_back(record);
    }
    return kept;
}

std::string rootdir_relative_id(std::string_view given, std::string_view invocation_dir, std::string_view rootdir) {
    if (given.empty() || invocation_dir == rootdir) return std::string(given);
    // pytest walks up with leading ".." components only; a ".." further on
    // belongs to a test name and stays as it is.
    std::string_view id = given;
    std::string_view base = invocation_dir;
    while (id.starts_with("../")) {
        const std::size_t slash = base.rfind('/');
        if (slash == std::string_view::npos) return std::string(given);
        base = base.substr(0, slash);
        id.remove_prefix(3);
    }
    std::string full(base);
    if (full.empty() || full.back() != '/') full.push_back('/');
    full.append(id);
    // Below rootdir: the rest after it. Elsewhere it cannot be said relative to rootdir.
    std::string root(rootdir);
    if (root.empty() || root.back() != '/') root.push_back('/');
    if (!full.starts_with(root)) return std::string(given);
    return full.substr(root.size());
}

}  // namespace vorn
