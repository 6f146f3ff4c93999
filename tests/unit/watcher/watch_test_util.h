// Shared by the watcher's tests: the consuming side of a watcher's channel,
// which waits (bounded) for the paths it expects, and the watches the kernel
// really holds for this process, read from /proc.
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_watcher.h"

namespace vorn::platform {

inline constexpr auto kPatience = std::chrono::seconds(30);

// What the consuming side has received so far.
class Inbox {
public:
    explicit Inbox(Channel<WatchEvent>& channel) : m_channel(channel) {}

    // Receives until every path in `wanted` has been seen; false when
    // kPatience passes first or the channel ends.
    bool wait_for(const std::vector<std::string>& wanted);
    bool wait_for(const std::string& path) { return wait_for(std::vector<std::string>{path}); }
    // Receives until one change carries exactly `paths`, in this order; false as above.
    bool wait_for_change(const std::vector<std::string>& paths);
    // Receives until an error event has come; false as above.
    bool wait_for_error();
    // Receives until the channel ends; false when kPatience passes first.
    bool wait_for_end();

    bool saw(const std::string& path) const { return m_seen.count(path) > 0; }
    // Every path received below `dir`.
    std::vector<std::string> seen_below(const std::string& dir) const;
    void forget() {
        m_seen.clear();
        m_changes.clear();
    }
    const std::vector<std::string>& errors() const { return m_errors; }

private:
    bool take(std::optional<WatchEvent> event);
    template <typename Done>
    bool receive_until(Done done);

    Channel<WatchEvent>& m_channel;
    std::set<std::string> m_seen;
    std::vector<std::vector<std::string>> m_changes;
    std::vector<std::string> m_errors;
};

// The watches the kernel holds for this process's inotify instances: those
// of watched trees, and those of the directories whose names are followed.
std::size_t kernel_watches();
std::size_t kernel_name_watches();

}  // namespace vorn::platform
