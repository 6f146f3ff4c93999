/*
 * Implements Inbox's bounded waits and the watch counts read from /proc. Each wait hands a
 * condition to receive_until, which feeds events through take until the condition holds. It gives
 * up once kPatience has passed since the call, or when the channel returns no event. take keeps
 * error texts, each change's path list and every path in a set, which the conditions and
 * seen_below read. count_watches finds this process's inotify descriptors and sorts their watches
 * by mask.
 */
#include "watch_test_util.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace vorn::platform {

template <typename Done>
bool Inbox::receive_until(Done done) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        auto left = deadline - std::chrono::steady_clock::now();
        // The deadline is fixed once per call, so kPatience bounds the whole wait rather than each
        // receive.
        if (left <= left.zero() || !take(m_channel.receive_for(left))) return false;
    }
    return true;
}

bool Inbox::wait_for(const std::vector<std::string>& wanted) {
    return receive_until([&] {
        for (const auto& path : wanted) {
            if (!m_seen.count(path)) return false;
        }
        return true;
    });
}

bool Inbox::wait_for_change(const std::vector<std::string>& paths) {
    return receive_until([&] { return std::find(m_changes.begin(), m_changes.end(), paths) != m_changes.end(); });
}

bool Inbox::wait_for_error() {
    // Only an error arriving during this call counts, not one already held.
    std::size_t before = m_errors.size();
    return receive_until([&] { return m_errors.size() > before; });
}

bool Inbox::wait_for_end() {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (take(m_channel.receive_for(deadline - std::chrono::steady_clock::now()))) {
    }
    // The loop stops when no event comes; this tells a channel that ended in time from one that
    // hit the deadline.
    return std::chrono::steady_clock::now() < deadline;
}

std::vector<std::string> Inbox::seen_below(const std::string& dir) const {
    std::vector<std::string> out;
    for (const auto& path : m_seen) {
        // Matching dir + "/" leaves out dir itself and a sibling such as "root2" when dir is
        // "root".
        if (path.compare(0, dir.size() + 1, dir + "/") == 0) out.push_back(path);
    }
    return out;
}

bool Inbox::take(std::optional<WatchEvent> event) {
    if (!event) return false;
    if (event->is_error()) m_errors.push_back(event->error);
    EXPECT_TRUE(event->is_error() || !event->paths.empty()) << "a change without a path";
    if (!event->is_error()) m_changes.push_back(event->paths);
    for (auto& path : event->paths) m_seen.insert(std::move(path));
    return true;
}

namespace {

// The watches whose mask does (trees) or does not (followed names) include
// the watched directory's own deletion, which only the trees ask for.
std::size_t count_watches(bool trees) {
    std::size_t count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    while (dirent* entry = dir ? ::readdir(dir) : nullptr) {
        std::string fd = entry->d_name;
        std::error_code ec;
        // A failed read_symlink sets ec and yields an empty path, so that descriptor is skipped.
        if (std::filesystem::read_symlink("/proc/self/fd/" + fd, ec).string() != "anon_inode:inotify") continue;
        std::ifstream info("/proc/self/fdinfo/" + fd);
        for (std::string line; std::getline(info, line);) {
            if (line.rfind("inotify wd:", 0) != 0) continue;
            const std::size_t at = line.find(" mask:");
            // The mask is hex: "mask:400" has IN_DELETE_SELF (0x400) set. A line with no mask
            // counts as 0, that is, a name watch.
            const unsigned long mask = at == std::string::npos ? 0 : std::stoul(line.substr(at + 6), nullptr, 16);
            count += ((mask & IN_DELETE_SELF) != 0) == trees;
        }
    }
    if (dir) ::closedir(dir);
    return count;
}

}  // namespace

std::size_t kernel_watches() { return count_watches(true); }
std::size_t kernel_name_watches() { return count_watches(false); }

}  // namespace vorn::platform
