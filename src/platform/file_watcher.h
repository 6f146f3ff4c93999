// The recursive file watcher, on inotify. It watches directory trees: every
// directory below a watched root gets a watch (links followed as the
// directory walker follows them, never in a loop), directories created or
// moved in later get theirs as they appear, and those removed or moved away
// lose theirs. A thread of its own reads the kernel's events and sends one
// WatchEvent per change to the caller's channel: the affected paths, absolute,
// as joined from the watched root (a directory reached through a link keeps
// the link's path), or an error text. A directory that appears is scanned
// once right after its watch is added, so the files made in it before then
// (`mkdir -p a/b && touch a/b/x`) are reported with it. When the kernel's
// queue overflows, the watches are brought up to date with the disk and one
// event names the watched roots: anything below them may have changed.
//
// Error texts read like the system's ("{message} (os error N)"), with a hint
// when an inotify limit is what failed. The caller adds its own "vorn: ...".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/channel.h"
#include "platform/expected.h"

namespace vorn::platform {

struct WatchEvent {
    std::vector<std::string> paths;  // a change: the paths it touched
    std::string error;               // non-empty for an error event
    bool is_error() const { return !error.empty(); }
};

class FileWatcher {
public:
    // Starts the watcher's thread, which sends into `events` until the
    // watcher is destroyed (or reading events fails for good, after an error
    // event); either way it then closes `events`. The channel must outlive
    // the watcher.
    static Expected<FileWatcher> create(Channel<WatchEvent>& events);

    FileWatcher(FileWatcher&&) noexcept;
    FileWatcher& operator=(FileWatcher&&) noexcept;
    // Wakes the thread, joins it and closes the channel; events already sent
    // stay receivable.
    ~FileWatcher();

    // Watches `path` and every directory below it; a relative path is taken
    // from the current directory. A path that is not a directory is watched
    // alone, as the file it names now (once replaced by a rename it is no
    // longer watched: watch its directory for that). On failure nothing of it
    // stays watched, and the error is the root's own (for example "No such
    // file or directory (os error 2)") or the watch limit's; directories below
    // the root that cannot be read or that vanish meanwhile are passed over.
    Expected<void> watch(const std::string& path);

    struct Impl;

private:
    explicit FileWatcher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vorn::platform
