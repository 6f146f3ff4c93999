// The recorded failures indexed for matching, so that --lf and the run order
// cost a few lookups per collected test instead of one match per test and
// record. Each way a record can match a node ID (node_id_matches) gives a key
// both share: a record that ends the node ID shares its last bytes; a
// recorded case of a parametrised test is the node ID followed by "[";
// a bare path is the node ID's file part or one of its trailing parts. The
// candidates are then decided by node_id_matches itself, so the index never
// changes what matches.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorn {

class FailureIndex {
public:
    // Keeps views into `records`, which must outlive the index.
    explicit FailureIndex(const std::vector<std::string>& records);

    bool empty() const { return m_records.empty(); }

    // Calls `found(i)` for each record i that `node_id` matches; a record may
    // be reported more than once.
    template <typename Found>
    void for_each_match(std::string_view node_id, Found&& found) const;

    // The records whose file part (the text before the first "::") is `path`.
    const std::vector<std::size_t>& records_of_file(std::string_view path) const;

private:
    static constexpr std::size_t kTail = 8;

    template <typename Found>
    void try_each(const std::unordered_map<std::string_view, std::vector<std::size_t>>& map, std::string_view key,
                  std::string_view node_id, Found& found) const;
    bool matches(std::string_view node_id, std::size_t record) const;

    const std::vector<std::string>& m_records;
    std::unordered_map<std::string_view, std::vector<std::size_t>> m_by_tail;
    std::unordered_map<std::string_view, std::vector<std::size_t>> m_by_case_prefix;
    std::unordered_map<std::string_view, std::vector<std::size_t>> m_bare;
    std::unordered_map<std::string_view, std::vector<std::size_t>> m_by_file;
    std::vector<std::size_t> m_short;
};

template <typename Found>
void FailureIndex::try_each(const std::unordered_map<std::string_view, std::vector<std::size_t>>& map,
                            std::string_view key, std::string_view node_id, Found& found) const {
    if (auto it = map.find(key); it != map.end()) {
        for (std::size_t record : it->second) {
            if (matches(node_id, record)) found(record);
        }
    }
}

template <typename Found>
void FailureIndex::for_each_match(std::string_view node_id, Found&& found) const {
    if (m_records.empty()) return;
    if (node_id.size() >= kTail) try_each(m_by_tail, node_id.substr(node_id.size() - kTail), node_id, found);
    try_each(m_by_case_prefix, node_id, node_id, found);
    if (const std::size_t names = node_id.find("::"); names != std::string_view::npos && !m_bare.empty()) {
        const std::string_view file = node_id.substr(0, names);
        try_each(m_bare, file, node_id, found);
        for (std::size_t slash = file.find('/'); slash != std::string_view::npos; slash = file.find('/', slash + 1)) {
            try_each(m_bare, file.substr(slash + 1), node_id, found);
        }
    }
    for (std::size_t record : m_short) {
        if (matches(node_id, record)) found(record);
    }
}

}  // namespace vorn
