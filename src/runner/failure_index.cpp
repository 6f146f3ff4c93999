// Building the index of recorded failures.
#include "runner/failure_index.h"

#include "runner/cache_files.h"

namespace vorn {

// Each record is filed by its last kTail bytes, or, when shorter, in m_short, which every lookup
// checks, so no record is missed by a lookup.
FailureIndex::FailureIndex(const std::vector<std::string>& records) : m_records(records) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string_view record = records[i];
        if (record.size() >= kTail) {
            m_by_tail[record.substr(record.size() - kTail)].push_back(i);
        } else {
            m_short.push_back(i);
        }
        // Every "[" gives its own prefix key: "f.py::t[a[1]]" is filed under "f.py::t" and
        // "f.py::t[a".
        for (std::size_t open = record.find('['); open != std::string_view::npos; open = record.find('[', open + 1)) {
            m_by_case_prefix[record.substr(0, open)].push_back(i);
        }
        const std::size_t names = record.find("::");
        // A record without "::" is a bare path, keyed by its whole text; any other is keyed by its
        // file part.
        if (names == std::string_view::npos) {
            m_bare[record].push_back(i);
        } else {
            m_by_file[record.substr(0, names)].push_back(i);
        }
    }
}

const std::vector<std::size_t>& FailureIndex::records_of_file(std::string_view path) const {
    // A static empty list lets a path with no records still return a reference.
    static const std::vector<std::size_t> kNone;
    auto it = m_by_file.find(path);
    return it == m_by_file.end() ? kNone : it->second;
}

bool FailureIndex::matches(std::string_view node_id, std::size_t record) const {
    return node_id_matches(node_id, m_records[record]);
}

}  // namespace vorn
