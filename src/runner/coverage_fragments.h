// Coverage fragments: every chunk's pytest writes its coverage data to a
// numbered ".coverage.vorn.N" file in rootdir, and after the worker phase the
// run combines them into ".coverage" with the interpreter's coverage module.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// The entries of rootdir whose name is valid UTF-8 and starts with
// ".coverage.vorn." (the name alone counts, so does a directory), as rootdir
// joined with the name, in directory-listing order. Entries that cannot be
// read are skipped.
class CoverageFragments {
public:
    // Fails when the directory cannot be opened.
    static std::optional<CoverageFragments> open(const std::string& rootdir);

    std::filesystem::directory_iterator& entries() { return m_entries; }
    const std::string& rootdir() const { return m_rootdir; }

private:
    CoverageFragments(std::string rootdir, std::filesystem::directory_iterator entries)
        : m_rootdir(std::move(rootdir)), m_entries(std::move(entries)) {}
    std::string m_rootdir;
    std::filesystem::directory_iterator m_entries;
};

// The next fragment path, or none at the end of the listing.
std::optional<std::string> next_coverage_fragment(CoverageFragments& fragments);

// Whether a file name names a coverage fragment of a run.
bool is_coverage_fragment_name(std::string_view name);

// Combines the fragments in rootdir into ".coverage" by running
// `python -m coverage combine <fragments>` there, and returns the message to
// print: the count combined, or the warning that they were left as they are.
// None when rootdir cannot be listed or holds no fragment.
std::optional<std::string> combine_coverage_fragments(const std::string& rootdir, const std::string& python);

}  // namespace vorn
