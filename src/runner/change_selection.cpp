// Change selection. The digest of a test file's dependency set is worked out
// from one number per (path, content hash) pair, summed, so that it does not
// depend on the order in which the impact index lists the dependencies.
#include "runner/change_selection.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/paths.h"
#include "runner/chunks.h"

namespace vorn {

ChangeScan scan_test_files(const std::vector<CollectedFile>& files, const FileHashes& previous) {
    ChangeScan scan;
    for (const CollectedFile& file : files) {
        if (file.tests.empty()) continue;
        if (auto hash = hash_file(file.abs_path)) scan.current[file.path] = std::move(*hash);
    }
    for (const auto& [path, hash] : scan.current) {
        auto before = previous.find(path);
        if (before == previous.end() || before->second != hash) scan.changed.insert(path);
    }
    return scan;
}

std::string passed_digest_key(std::string_view path) {
    std::string key(path);
    key += "::";
    return key;
}

namespace {

// One number per (path, content hash) pair; a path without a hash pairs with "-".
std::uint64_t pair_hash(std::string_view path, const std::string* hash) {
    SipHasher13 pair;
    pair.update(path);
    pair.update(std::string_view("\0", 1));
    pair.update(hash ? std::string_view(*hash) : std::string_view("-"));
    return pair.finish();
}

// What a test name pairs with, so that it never meets a path's pair.
const std::string kTestMarker = "\1test";

// The digest of a set from its pairs' numbers: their sum, which does not
// depend on the order, and their count.
std::string digest_text(std::uint64_t sum, std::uint64_t count) {
    char bytes[16];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<char>(sum >> (8 * i));
        bytes[8 + i] = static_cast<char>(count >> (8 * i));
    }
    SipHasher13 digest;
    digest.update(std::string_view(bytes, sizeof bytes));
    return hash_text(digest.finish());
}

}  // namespace

void record_passed_digests(ChangeScan& scan, const std::vector<std::string>& passed) {
    for (const std::string& path : passed) {
        if (auto digest = scan.digests.find(path); digest != scan.digests.end()) {
            scan.current.insert_or_assign(passed_digest_key(path), digest->second);
        }
    }
}

std::vector<std::string> files_that_passed(const std::vector<std::string>& run_paths,
                                           const std::vector<std::string>& pytest_paths,
                                           const std::vector<std::size_t>& test_counts,
                                           const std::vector<std::string>& passed_ids) {
    const std::unordered_set<std::string_view> known(pytest_paths.begin(), pytest_paths.end());
    std::unordered_map<std::string_view, std::size_t> counted;
    // A file handed whole passed with every test pytest found in it.
    std::unordered_set<std::string_view> whole;
    for (std::string_view id : passed_ids) {
        const std::optional<std::string_view> file = file_of_node_id(id, known);
        if (!file) continue;
        if (file->size() == id.size()) {
            whole.insert(*file);
        } else {
            ++counted[*file];
        }
    }
    std::vector<std::string> passed;
    for (std::size_t i = 0; i < run_paths.size(); ++i) {
        auto count = counted.find(pytest_paths[i]);
        const std::size_t ran = count == counted.end() ? 0 : count->second;
        if (whole.contains(pytest_paths[i]) || (test_counts[i] != 0 && ran >= test_counts[i])) {
            passed.push_back(run_paths[i]);
        }
    }
    return passed;
}

ChangeScan select_changed(std::vector<CollectedFile>& files, const ImpactIndex& index, const std::string& rootdir,
                          const FileHashes& previous) {
    ChangeScan scan;
    // Each dependency is hashed once, however many test files share it, and
    // its pair number is worked out once with it.
    std::vector<std::optional<std::uint64_t>> pairs(index.paths.size());
    auto pair_of = [&](std::uint32_t id) {
        if (!pairs[id]) {
            const std::string& dependency = index.paths[id];
            std::optional<std::string> hash = hash_file(platform::path_join(rootdir, dependency));
            pairs[id] = pair_hash(dependency, hash ? &*hash : nullptr);
            if (hash) scan.current.insert_or_assign(dependency, std::move(*hash));
        }
        return *pairs[id];
    };
    for (const CollectedFile& file : files) {
        auto entry = index.entries.find(file.path);
        if (index.empty() || entry == index.entries.end()) {
            scan.changed.insert(file.path);
            continue;
        }
        if (entry->second.empty()) continue;
        // Compared with what the file last passed with, not with what the
        // last run saw: a run in which the file failed or did not run
        // leaves its record as it was.
        // The tests to run count too: a record made when -k, --lf or a
        // selector ran only some of the file's tests covers those alone.
        std::uint64_t sum = 0;
        for (std::uint32_t id : entry->second) sum += pair_of(id);
        for (const std::string& test : file.tests) sum += pair_hash(test, &kTestMarker);
        std::string digest = digest_text(sum, entry->second.size() + file.tests.size());
        auto before = previous.find(passed_digest_key(file.path));
        if (before == previous.end() || before->second != digest) scan.changed.insert(file.path);
        scan.digests.insert_or_assign(file.path, std::move(digest));
    }
    if (!previous.empty()) {
        for (CollectedFile& file : files) {
            if (!scan.changed.contains(file.path)) file.tests.clear();
        }
    }
    return scan;
}

}  // namespace vorn
