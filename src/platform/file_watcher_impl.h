// The inside of the file watcher, shared by its two halves: the record of
// what is watched (file_watcher_tree.cpp) and the thread that reads the
// kernel's events and keeps the record in step with them (file_watcher.cpp).
//
// The record is two maps, both under one mutex: every watched path to its
// watch descriptor, and every descriptor to the paths it is watched under.
// inotify watches inodes, not paths, and gives one descriptor per inode, so a
// directory reached along two paths (a link, overlapping roots) shares one
// descriptor, and its events are reported under each path. The sorted path
// map finds the directories below a path when a tree is removed or moved away.
//
// A watch follows its inode, not its name: a root moved away would go on
// reporting the moved tree under the root's paths, and a root put back in its
// place would go unseen, since nothing above a root is watched. So each
// directory root is also watched by its name: a second inotify instance
// watches the directory holding it (and the directory of every watch_file
// name), and an event naming the root, or a watched directory's own move or
// deletion, has its paths checked against the disk ("refreshed"): a path
// that no longer leads to the directory watched under it loses its watches,
// and a directory found there instead is watched as a new one. Refreshing is
// idempotent, so the two instances' events may come in any order. The second
// instance keeps its descriptors apart from the trees' own, where a parent
// that is also a watched directory would share one.
#pragma once

#include <pthread.h>
#include <sys/inotify.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dir_walker.h"
#include "platform/file_watcher.h"

namespace vorn::platform {

namespace watching {

// What is worth a rerun: content, metadata (a chmod, an unlink's link count)
// and names coming and going.
inline constexpr std::uint32_t kChangeMask =
    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_ATTRIB;
// A watched directory's own move or deletion: its parent reports it too, but
// nothing reports it for a root or for a directory reached through a link.
inline constexpr std::uint32_t kSelfMask = IN_MOVE_SELF | IN_DELETE_SELF;

struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

// Links followed; none when the path cannot be examined.
std::optional<FileId> file_id(const std::string& path);
// Links followed; none when the path is not a directory.
std::optional<FileId> directory_id(const std::string& path);

// The system's text for `errnum`, with the name and value of the inotify
// limit (`sysctl` under fs.inotify) that it means.
std::string limit_text(int errnum, const char* what, const char* sysctl);

}  // namespace watching

struct FileWatcher::Impl {
    using FileId = watching::FileId;

    explicit Impl(Channel<WatchEvent>& channel) : events(channel) {}

    ~Impl();

    struct Root {
        std::string path;
        WatchDirFilter filter;
    };

    // A name followed in the directory that anchor_fd watches.
    struct Anchor {
        std::string name;
        std::string path;  // the directory joined with the name
        bool is_root;      // a root's name (refreshed) or a watch_file name (reported)
    };

    Channel<WatchEvent>& events;
    int inotify_fd = -1;
    int anchor_fd = -1;
    int wake_fd = -1;
    pthread_t thread{};
    bool thread_started = false;
    // Cuts a long scan short once the destructor wants the thread back.
    std::atomic<bool> stopping{false};

    std::mutex mutex;  // guards everything below
    std::vector<Root> roots;
    std::map<std::string, int> path_watch;
    std::unordered_map<int, std::vector<std::string>> watch_paths;
    // The inode of each descriptor, as first watched: whether a path still
    // leads to it.
    std::unordered_map<int, FileId> watch_ids;
    std::unordered_map<int, std::vector<Anchor>> anchors;
    DiskWalker walker;

    // ---- bookkeeping ----------------------------------------------------------

    // Records `path` under `wd`; false when it already was. A path whose inode
    // changed (a directory replaced by another) leaves its old watch.
    bool attach(const std::string& path, int wd);

    // Takes `path` off the list of `wd`; a watch left without a path is
    // removed from the kernel (it may be gone already, which is harmless).
    void release(int wd, const std::string& path);

    void detach(const std::string& path);

    // Forgets every watched path strictly below `path`.
    void detach_below(const std::string& path);

    // The kernel dropped `wd` (its directory was deleted or unmounted, or we
    // removed it): nothing is reachable through its paths any more.
    void forget_watch(int wd);

    int add_watch(const std::string& path, bool directory);

    // Watches `root` and the directories below it that `filter` allows. The
    // error (empty when none) is the root's own or a limit's; the walk stops
    // at it. Paths newly recorded go to `attached` when given.
    std::string add_tree(const std::string& root, const WatchDirFilter& filter, std::vector<std::string>* attached);

    Expected<void> watch(const std::string& path, WatchDirFilter filter);

    Expected<void> watch_file(const std::string& path);

    // Follows the name of `path` in its directory; 0, or the errno.
    int add_anchor(const std::string& path, bool is_root);

    // Whether `root`'s filter allows every directory from below the root
    // down to `dir`, which lies below the root.
    static bool allowed_below(const Root& root, std::string_view dir);

    // The root whose rules govern the tree at `dir`: one that `dir` lies
    // below and whose filter lets the walk reach it. None when no root does.
    const Root* governing_root(std::string_view dir) const;

    // The identities of the watched directories above `path`, as far up as
    // watching goes: a link to one of them would walk the tree again.
    std::vector<FileId> watched_ancestors(std::string_view path) const;

    // A directory that appeared at `path`: watches it and what lies below,
    // adding every path found below it to `found`. Each directory's watch is
    // added before the walk lists it, so an entry made in it is either listed
    // or reported by the new watch. Links back to a watched ancestor are not
    // followed, as the first walk of a root would not follow them (the walker
    // itself knows only the ancestors below `path`). At the watch limit the
    // rest is still listed, unwatched, and `error` tells why.
    void watch_new_tree(const std::string& path, std::vector<std::string>& found, std::string& error);

    // Lost events may have hidden directories coming and going: the watches
    // are rebuilt from the disk. Live inodes keep their descriptors (the
    // kernel hands out the same one again), so only the stale ones go.
    void resync(std::vector<WatchEvent>& out);

    static bool is_directory_entry(const inotify_event& event, const std::string& path);

    std::vector<std::string> root_paths() const;

    // `path` may no longer lead to the directory watched under it: the old
    // watches go, and a directory found there now is watched as a new one,
    // reported with everything in it. Nothing when it still does, or when
    // nothing was watched and nothing is there.
    void refresh(const std::string& path, std::vector<WatchEvent>& out);

    void handle(const inotify_event& event, std::vector<WatchEvent>& out);

    // An event in a directory holding followed names.
    void handle_anchor(const inotify_event& event, std::vector<WatchEvent>& out);

    // ---- the thread ---------------------------------------------------------

    static void* thread_main(void* arg);

    // Returns when woken by the destructor, or after sending an error event
    // when events can no longer be read.
    void run();
};

}  // namespace vorn::platform
