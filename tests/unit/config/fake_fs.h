// An in-memory ConfigFileSystem for the configuration tests.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "config/config_fs.h"

namespace vorn::test {

// Serves config files from an in-memory map and records each path it is asked about or asked to
// read, so tests can check which files were touched; the builders return *this so they can be
// chained.
class FakeConfigFs final : public ConfigFileSystem {
public:
    // A regular file with these contents.
    FakeConfigFs& file(const std::string& path, std::string contents) {
        m_files[path] = std::move(contents);
        return *this;
    }
    // A regular file that cannot be read.
    FakeConfigFs& unreadable(const std::string& path) {
        // An empty entry still counts as a regular file, but read_file fails on it.
        m_files[path] = std::nullopt;
        return *this;
    }

    bool is_regular_file(const std::string& path) const override {
        // Recorded even when the answer is false, so a test can see that a probe happened.
        m_asked.insert(path);
        return m_files.count(path) != 0;
    }
    Expected<std::string> read_file(const std::string& path) const override {
        m_read.insert(path);
        const auto it = m_files.find(path);
        // A path with no entry reads as missing; an entry without contents reads as unreadable.
        if (it == m_files.end()) return unexpected(std::string("No such file or directory (os error 2)"));
        if (!it->second) return unexpected(std::string("Permission denied (os error 13)"));
        return *it->second;
    }

    const std::set<std::string>& asked() const { return m_asked; }
    const std::set<std::string>& read() const { return m_read; }

private:
    std::map<std::string, std::optional<std::string>> m_files;
    // Mutable because the overrides are const yet must log each call.
    mutable std::set<std::string> m_asked;
    mutable std::set<std::string> m_read;
};

}  // namespace vorn::test
