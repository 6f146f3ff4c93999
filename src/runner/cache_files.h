// The cache directory ".vorn" in rootdir: "lastfailed" (the node IDs that
// failed, one per line), "hashes" (one "hash<TAB>path" line per file, read
// back by load_hashes) and ".gitignore" ("*\n", so git leaves the directory
// alone). The cache only steers order and selection, so nothing here reports
// an error: an unreadable file reads as empty, a failed write is passed over.
// Every file is replaced through a temporary file and a rename, so a crash or
// a full disk leaves the old file or the new one, never a part of either.
// Also the matching of collected node IDs against recorded failures.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collector/content_hash.h"

namespace vorn {

// A collected node ID `collected` matches a recorded failure `recorded` when
// `recorded` is a byte-wise suffix of it (equality included, no boundary
// rule), or when `collected` is shorter, `recorded` starts with it and the
// next byte of `recorded` is '[' (the failure was one parametrized case), or
// when `recorded` is a bare path (no "::", the record of a file that failed
// to import) equal to the file part of `collected` or ending it after a '/'.
bool node_id_matches(std::string_view collected, std::string_view recorded);

// One step of reading "lastfailed": the next line of `rest` that is not empty
// after trimming White_Space, copied untrimmed. None at the end.
std::optional<std::string> first_accepted_line(std::string_view& rest);

// The recorded failures in file order, duplicates and surrounding blanks
// kept; empty when "lastfailed" is missing, unreadable or not valid UTF-8.
std::vector<std::string> read_lastfailed(const std::string& rootdir);

// The previous entries, in order, that start with no "{run path}::" and are
// no run path itself: the failures of files that did not run this time.
std::vector<std::string> filter_ids_outside_files(const std::vector<std::string>& previous,
                                                  const std::vector<std::string>& run_paths);

// Rewrites "lastfailed": the surviving previous entries, then this run's
// failures that the list does not hold yet. Creates the directory and, when
// it does not exist, ".gitignore".
void write_lastfailed(const std::string& rootdir, const std::vector<std::string>& previous,
                      const std::vector<std::string>& run_paths, const std::vector<std::string>& failures);

// Rewrites "hashes": the file as it is now, with every entry of `current`
// put in or replacing the old hash, as sorted lines.
void write_hashes(const std::string& rootdir, const FileHashes& current);

}  // namespace vorn
