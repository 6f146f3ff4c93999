// The decisions of watch mode, apart from any waiting: which directory a root
// is watched through, which directories below it are watched, how a watcher
// event enters the change set of a batch, which changed paths are worth a
// rerun, which of those are test files, and the purge list that tells warm
// workers which modules went stale. What is watched and what is rerun follow
// one rule, the collection walk's, so a rerun never reaches a file that the
// first run's walk could not.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "platform/file_watcher.h"
#include "platform/paths.h"

namespace vorn {

struct PathOrder {
    bool operator()(std::string_view a, std::string_view b) const { return platform::path_less(a, b); }
};

// The paths changed in one batch, in path order, each once.
using ChangeSet = std::set<std::string, PathOrder>;

// The directory watched for `root`: the directory holding it when it is a
// file, not a directory ("." for a bare file name), otherwise the root itself
// (also when it does not exist).
std::string watch_dir_for_root(const std::string& root);

// Whether the watcher watches a directory below a watched root, by the path
// it is reached under: one the collection walk enters (norecursedirs, virtual
// environments) and not named ".git", ".vorn", "target" or "__pycache__".
bool is_watched_dir(const Settings& settings, std::string_view dir);

// Adds a change event's paths as they were reported: a file reached through a
// linked directory keeps the link's path, as the first run's walk kept it.
// An error event adds nothing.
void collect_watch_event(const platform::WatchEvent& event, ChangeSet& changes);

// Whether a changed path can matter to a run: an existing regular file
// (links followed) with the extension "py", every directory of which below
// the watched directory holding it is one is_watched_dir allows.
// `watched_dirs` are the watched directories, absolute, in the form the
// watcher reports paths in; the deepest one holding the path counts, and a
// path below none of them is judged on all its directories.
bool is_relevant_change(const std::string& path, const std::vector<std::string>& watched_dirs,
                        const Settings& settings);

// Drains `changes` from the front up to and including the next relevant
// path, which it returns; none once the set is empty.
std::optional<std::string> next_relevant_change(ChangeSet& changes, const std::vector<std::string>& watched_dirs,
                                                const Settings& settings);

// Appends the kept paths (as text), then keeps the list sorted by bytes and
// free of duplicates.
void add_to_purge_list(std::vector<std::string>& purge, const std::vector<std::string>& kept);

// The kept paths that are test files by python_files, in order.
std::vector<std::string> affected_test_files(const std::vector<std::string>& kept, const Settings& settings);

}  // namespace vorn
