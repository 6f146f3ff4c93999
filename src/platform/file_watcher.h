// The recursive file watcher, on inotify. It watches directory trees: every
// directory below a watched root that the root's filter allows gets a watch
// (links followed as the directory walker follows them, never in a loop),
// directories created or moved in later get theirs as they appear, and those
// removed or moved away lose theirs. A root itself is followed by its name:
// when it is moved away, deleted or replaced (a checkout that swaps the
// directory), the old tree's watches go and whatever takes its place is
// watched. A thread of its own reads the kernel's events and sends one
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

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/channel.h"
#include "platform/expected.h"

namespace vorn::platform {

struct WatchEvent {
    std::vector<std::string> paths;  // a change: the paths it touched
    std::string error;               // non-empty for an error event
    bool is_error() const { return !error.empty(); }
};

// Asked about every directory below a watched root, by its absolute path as
// joined from the root, before it is watched: false leaves it and everything
// below it unwatched. An empty filter allows every directory.
using WatchDirFilter = std::function<bool(std::string_view dir)>;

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

    // Watches `path` and every directory below it that `filter` allows; a
    // relative path is taken from the current directory. A path that is not a
    // directory is watched alone, as the file it names now (once replaced by a
    // rename it is no longer watched: watch_file follows a name). On failure
    // nothing of it stays watched, and the error is the root's own (for
    // example "No such file or directory (os error 2)") or the watch limit's;
    // directories below the root that cannot be read or that vanish meanwhile
    // are passed over. A directory root is followed by its name in its parent
    // directory, when that can be watched.
    Expected<void> watch(const std::string& path, WatchDirFilter filter = {});

    // Watches one file by its name in its directory, so that it stays watched
    // when it is replaced (as editors save): every change to what the name
    // holds (written, replaced, removed, made again) is an event with `path`
    // made absolute. The directory must exist; the file need not.
    Expected<void> watch_file(const std::string& path);

    struct Impl;

private:
    explicit FileWatcher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vorn::platform
