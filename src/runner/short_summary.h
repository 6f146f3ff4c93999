// Reading the failures pytest names in its "short test summary info"
// section: one "FAILED {id} - {reason}" or "ERROR {id} - {reason}" line per
// failed or errored test (-rfE). Only that section counts, and only IDs of
// the chunk's own arguments: a test's output or a captured log line
// ("ERROR    app:test_log.py:4 db connection lost") is no failure, and neither
// is a line of another pytest run a test printed.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorn {

// The arguments a chunk handed pytest (absolute node IDs, and paths of files
// or of directories handed whole), indexed to tell which text of a failure
// line is a node ID of theirs. pytest names a test relative to the directory
// it was started in, so a reported ID matches an argument that ends with it
// at a '/' once its leading "../" are gone, or lies in a directory argument.
class HandedArgs {
public:
    // Refers to the arguments, which must outlive it.
    explicit HandedArgs(std::span<const std::string> args);

    // The node ID at the start of a failure line's text after its "FAILED "
    // or "ERROR ", as pytest wrote it, or none when the text names no file of
    // the arguments. pytest puts " - " between the ID and the reason, and an
    // ID may hold " - " itself ("test_eval[1 - 2]"), so the ID is the longest
    // piece before a " - " (or the whole text) that is an argument or the
    // file of one; else the shortest piece of a file of the arguments (one in
    // a directory handed whole included) that closes every "[" it opens (a
    // file handed whole, a test pytest made at run time, a case of a test
    // handed without its parametrization); else the shortest piece of such a
    // file.
    std::optional<std::string_view> id_in(std::string_view text) const;

private:
    // Whether a file as pytest reported it is a file of the arguments, or
    // lies in a directory handed whole.
    bool names_file(std::string_view reported) const;
    // Whether a path (without leading "../") is the file part of an argument,
    // or lies below an argument that is a path (a directory handed whole).
    bool is_path_argument(std::string_view reported) const;
    bool in_directory_argument(std::string_view reported) const;
    // Whether "{reported file}::{test}" is one of the arguments.
    bool names_argument(std::string_view reported_file, std::string_view test) const;

    // The files of the arguments, by their last path component.
    std::unordered_multimap<std::string_view, std::string_view> m_files;
    // The arguments that name a test: the test (after the first "::") to the file.
    std::unordered_multimap<std::string_view, std::string_view> m_tests;
    // The length of the longest argument: no longer test part can be one.
    std::size_t m_longest = 0;
    // Whether an argument is a path (a file or a directory handed whole).
    bool m_has_paths = false;
};

// Whether a line (escapes removed, trimmed) is the header of the section:
// "short test summary info" framed by "=" signs.
bool is_short_summary_header(std::string_view line);

// The node IDs pytest's short summary sections name as failed or errored,
// in line order, duplicates kept (a test that fails and then errors in its
// teardown has two lines), each as pytest wrote it. A section runs from its
// header to the next line that starts with "=" or "!" (the next section, a
// stop message) or the count line.
std::vector<std::string> parse_failed_ids(std::string_view output, std::span<const std::string> args);

}  // namespace vorn
