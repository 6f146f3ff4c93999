// What a run's "lastfailed" rewrite answers for: the files it handed to
// pytest, less those whose chunks gave no results (so that they keep their
// recorded failures), the earlier records still worth keeping, and the
// failures as named from rootdir.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "collector/collected_file.h"

namespace vorn {

// Whether a run hands the file to pytest: as its path when nothing narrows
// the run within files or when it failed to parse, else when it has tests.
bool handed_to_pytest(const CollectedFile& file, bool whole_files);

// The run paths whose chunks gave test results: `pytest_paths` holds each run
// path's file as the node IDs handed to pytest name it, and a file with a node
// ID (or its whole path) among `unreported` is left out. A run that could not
// start pytest, whose pytest died, or whose --maxfail stop kept a chunk from
// running, so keeps the failures recorded for those files.
std::vector<std::string> paths_with_results(const std::vector<std::string>& run_paths,
                                            const std::vector<std::string>& pytest_paths,
                                            const std::vector<std::string>& unreported);

// The run paths of the files that one of `ids` belongs to, in run order:
// `ids` are node IDs or paths as handed to pytest, `pytest_paths` holds each
// run path's file as they name it. The bare path records of the files whose
// chunks failed without naming their failures.
std::vector<std::string> files_of_ids(const std::vector<std::string>& run_paths,
                                      const std::vector<std::string>& pytest_paths,
                                      const std::vector<std::string>& ids);

// The records whose file (the part before the first "::") still exists below
// `rootdir`: a failure of a deleted file can never run again, and pytest's
// own --lf passes over it too. A record without a path part is kept.
std::vector<std::string> records_of_existing_files(const std::string& rootdir,
                                                   const std::vector<std::string>& records);

// A node ID as pytest reports it when started in `invocation_dir` (relative
// to that directory, leading ".." components included), made relative to
// `rootdir`; both directories absolute and canonical. An ID that does not lie
// below rootdir, and every ID when the two directories are the same, is
// returned as it is.
std::string rootdir_relative_id(std::string_view id, std::string_view invocation_dir, std::string_view rootdir);

}  // namespace vorn
