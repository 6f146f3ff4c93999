// Listing and combining coverage fragments. The listing goes on past entries
// it cannot read, and a combination that fails leaves the fragments in place.
#include "runner/coverage_fragments.h"

#include <system_error>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace vorn {

namespace {

constexpr std::string_view kFragmentPrefix = ".coverage.vorn.";

}  // namespace

// A name that is exactly the prefix also counts, and a name with bytes that are not valid UTF-8 is
// never a fragment, however it starts.
bool is_coverage_fragment_name(std::string_view name) {
    return name.starts_with(kFragmentPrefix) && platform::is_valid_utf8(name);
}

std::optional<CoverageFragments> CoverageFragments::open(const std::string& rootdir) {
    std::error_code error;
    // The error_code overload reports a directory that cannot be opened through `error` instead of
    // throwing, so open yields none.
    std::filesystem::directory_iterator entries(rootdir, error);
    if (error) return std::nullopt;
    return CoverageFragments(rootdir, std::move(entries));
}

std::optional<std::string> next_coverage_fragment(CoverageFragments& fragments) {
    auto& entries = fragments.entries();
    std::error_code error;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        // The standard iterator cannot step past an entry it failed to read, so a read error ends the listing.
        if (error) break;
        // The native name is checked as it is, with no conversion, so the UTF-8 test sees the
        // bytes the directory holds.
        const std::string name = entries->path().filename().native();
        if (!is_coverage_fragment_name(name)) continue;
        std::string path = platform::path_join(fragments.rootdir(), name);
        // The iterator is moved past the entry before returning, so the next call resumes after it
        // instead of yielding the same fragment again.
        entries.increment(error);
        return path;
    }
    return std::nullopt;
}

std::optional<std::string> combine_coverage_fragments(const std::string& rootdir, const std::string& python) {
    auto listing = CoverageFragments::open(rootdir);
    if (!listing) return std::nullopt;
    std::vector<std::string> fragments;
    while (auto fragment = next_coverage_fragment(*listing)) fragments.push_back(std::move(*fragment));
    // With nothing to combine, no coverage process is started and no message is printed.
    if (fragments.empty()) return std::nullopt;

    // The count is taken as text before the paths are moved into the arguments, and both messages
    // use it.
    const std::string count = std::to_string(fragments.size());
    platform::SpawnOptions options;
    options.program = python;
    // The fragment paths follow these arguments, e.g. two fragments give `python -m coverage
    // combine <rootdir>/.coverage.vorn.0 <rootdir>/.coverage.vorn.1`.
    options.args = {"-m", "coverage", "combine"};
    options.args.insert(options.args.end(), std::make_move_iterator(fragments.begin()),
                        std::make_move_iterator(fragments.end()));
    options.cwd = rootdir;
    auto combined = platform::run_captured(options);
    // A process that could not be run and one that ended with a non-zero code both lead to the
    // warning.
    if (combined && combined->status.code == 0) {
        return "vorn: combined " + count + " coverage fragment(s) into .coverage\n";
    }
    return "vorn: warning: " + count + " coverage fragment(s) left uncombined (is `coverage` installed?)\n";
}

}  // namespace vorn
