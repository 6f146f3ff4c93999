// The watcher keeps two maps, both under one mutex: every watched path to its
// watch descriptor, and every descriptor to the paths it is watched under.
// inotify watches inodes, not paths, and gives one descriptor per inode, so a
// directory reached along two paths (a link, overlapping roots) shares one
// descriptor, and its events are reported under each path. The sorted path
// map finds the directories below a path when a tree is removed or moved away.
//
// The thread sleeps in poll() on the inotify descriptor and an eventfd that
// the destructor signals. It handles a whole read of events under the mutex
// (so it never sees a half-recorded tree of a concurrent watch()) and sends
// them after releasing it.
#include "platform/file_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/dir_walker.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/startup.h"

namespace vorn::platform {

namespace {

// What is worth a rerun: content, metadata (a chmod, an unlink's link count)
// and names coming and going. IN_DELETE_SELF and IN_MOVE_SELF are left out:
// a watched directory that goes is reported by its parent, and IN_IGNORED
// arrives for it either way.
constexpr std::uint32_t kChangeMask =
    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_ATTRIB;

// Room for about two thousand events per read; it must at least hold one
// event with the longest name.
constexpr std::size_t kReadBufferSize = 64 * 1024;
static_assert(kReadBufferSize >= sizeof(inotify_event) + NAME_MAX + 1);

constexpr const char* kThreadName = "vorn-watcher";

// "(os error N)" texts mention "No space left on device" for a full watch
// table, which sends users looking at their disks; the hint names the limit.
std::string limit_text(int errnum, const char* what, const char* sysctl) {
    std::string text = os_error_text(errnum) + "; the inotify " + what + " limit is reached (fs.inotify." + sysctl;
    if (auto value = read_file(std::string("/proc/sys/fs/inotify/") + sysctl)) {
        while (!value->empty() && (value->back() == '\n' || value->back() == ' ')) value->pop_back();
        if (!value->empty()) text += " = " + *value;
    }
    return text + ")";
}

bool is_limit(int errnum) { return errnum == ENOSPC || errnum == ENOMEM; }

std::string watch_error_text(int errnum) {
    return errnum == ENOSPC ? limit_text(errnum, "watch", "max_user_watches") : os_error_text(errnum);
}

// inotify_init1 fails with EMFILE both at the per-user instance limit and at
// the process's open-file limit; whether one more descriptor can still be
// had tells them apart.
std::string instance_error_text(int errnum, int spare_fd) {
    if (errnum != EMFILE) return os_error_text(errnum);
    int probe = ::fcntl(spare_fd, F_DUPFD_CLOEXEC, 0);
    if (probe < 0) return os_error_text(errnum);
    ::close(probe);
    return limit_text(errnum, "instance", "max_user_instances");
}

// `path` taken from the current directory, without empty or "." components
// or a trailing "/", so that the paths joined onto it read cleanly. ".." is
// kept: dropping it with its predecessor would be wrong after a link.
std::string absolute_path(const std::string& path) {
    std::string joined = path_join(current_dir(), path);
    bool absolute = !joined.empty() && joined[0] == '/';
    std::string out;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = std::min(joined.find('/', start), joined.size());
        std::string_view part(joined.data() + start, end - start);
        if (!part.empty() && part != ".") {
            if (!out.empty() || absolute) out.push_back('/');
            out.append(part);
        }
        start = end + 1;
    }
    if (out.empty()) return absolute ? "/" : ".";
    return out;
}

struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

// Links followed; none when the path cannot be examined.
std::optional<FileId> file_id(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// The paths of the directories strictly below `path` sort in [lower, upper).
std::pair<std::string, std::string> below_range(const std::string& path) {
    std::string lower = path.back() == '/' ? path : path + "/";
    std::string upper = lower;
    upper.back() = '/' + 1;
    return {lower, upper};
}

}  // namespace

struct FileWatcher::Impl {
    explicit Impl(Channel<WatchEvent>& channel) : events(channel) {}

    ~Impl() {
        if (thread_started) {
            stopping = true;
            std::uint64_t one = 1;
            // Cannot fail: the counter is far from its maximum.
            [[maybe_unused]] ssize_t written = ::write(wake_fd, &one, sizeof one);
            ::pthread_join(thread, nullptr);
        }
        if (inotify_fd >= 0) ::close(inotify_fd);
        if (wake_fd >= 0) ::close(wake_fd);
    }

    Channel<WatchEvent>& events;
    int inotify_fd = -1;
    int wake_fd = -1;
    pthread_t thread{};
    bool thread_started = false;
    // Cuts a long scan short once the destructor wants the thread back.
    std::atomic<bool> stopping{false};

    std::mutex mutex;  // guards everything below
    std::vector<std::string> roots;
    std::map<std::string, int> path_watch;
    std::unordered_map<int, std::vector<std::string>> watch_paths;
    DiskWalker walker;

    // ---- bookkeeping ----------------------------------------------------------

    // Records `path` under `wd`; false when it already was. A path whose inode
    // changed (a directory replaced by another) leaves its old watch.
    bool attach(const std::string& path, int wd) {
        auto [it, inserted] = path_watch.try_emplace(path, wd);
        if (!inserted) {
            if (it->second == wd) return false;
            release(it->second, path);
            it->second = wd;
        }
        watch_paths[wd].push_back(path);
        return true;
    }

    // Takes `path` off the list of `wd`; a watch left without a path is
    // removed from the kernel (it may be gone already, which is harmless).
    void release(int wd, const std::string& path) {
        auto it = watch_paths.find(wd);
        if (it == watch_paths.end()) return;
        auto& paths = it->second;
        paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
        if (!paths.empty()) return;
        ::inotify_rm_watch(inotify_fd, wd);
        watch_paths.erase(it);
    }

    void detach(const std::string& path) {
        auto it = path_watch.find(path);
        if (it == path_watch.end()) return;
        int wd = it->second;
        path_watch.erase(it);
        release(wd, path);
    }

    // Forgets every watched path strictly below `path`.
    void detach_below(const std::string& path) {
        auto [lower, upper] = below_range(path);
        std::vector<std::string> doomed;
        for (auto it = path_watch.lower_bound(lower); it != path_watch.end() && it->first < upper; ++it) {
            doomed.push_back(it->first);
        }
        for (const auto& p : doomed) detach(p);
    }

    // The kernel dropped `wd` (its directory was deleted or unmounted, or we
    // removed it): nothing is reachable through its paths any more.
    void forget_watch(int wd) {
        auto it = watch_paths.find(wd);
        if (it == watch_paths.end()) return;
        std::vector<std::string> paths = std::move(it->second);
        watch_paths.erase(it);
        for (const auto& path : paths) {
            auto found = path_watch.find(path);
            if (found == path_watch.end() || found->second != wd) continue;
            path_watch.erase(found);
            detach_below(path);
        }
    }

    int add_watch(const std::string& path, bool directory) {
        // IN_ONLYDIR closes the window in which a directory we walked is
        // replaced by a file of the same name.
        return ::inotify_add_watch(inotify_fd, path.c_str(), kChangeMask | (directory ? IN_ONLYDIR : 0));
    }

    // Watches `root` and the directories below it. The error (empty when
    // none) is the root's own or a limit's; the walk stops at it. Paths newly
    // recorded go to `attached` when given.
    std::string add_tree(const std::string& root, std::vector<std::string>* attached) {
        std::string error;
        walker.walk(
            root,
            [&](const WalkItem& item) {
                return error.empty() && !stopping && item.type == WalkFileType::Directory;
            },
            [&](const WalkItem& item) {
                // Below the root, what cannot be read is passed over, as the
                // collection's own walk passes it over.
                if (item.is_error()) {
                    if (item.depth == 0) error = std::string(item.error);
                    return;
                }
                std::string path(item.path);
                int wd = add_watch(path, item.type == WalkFileType::Directory);
                if (wd < 0) {
                    int errnum = errno;
                    if (item.depth == 0 || is_limit(errnum)) error = watch_error_text(errnum);
                    return;
                }
                if (attach(path, wd) && attached) attached->push_back(std::move(path));
            });
        return error;
    }

    Expected<void> watch(const std::string& path) {
        std::string root = absolute_path(path);
        std::lock_guard lock(mutex);
        std::vector<std::string> attached;
        std::string error = add_tree(root, &attached);
        if (!error.empty()) {
            // All or nothing: a half-watched root would fail silently later,
            // and its watches would only eat into the limit.
            for (const auto& p : attached) detach(p);
            return unexpected(std::move(error));
        }
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
        return {};
    }

    // The identities of the watched directories above `path`, as far up as
    // watching goes: a link to one of them would walk the tree again.
    std::vector<FileId> watched_ancestors(std::string_view path) const {
        std::vector<FileId> ids;
        for (auto parent = path_parent(path); parent; parent = path_parent(*parent)) {
            std::string dir(*parent);
            if (!path_watch.count(dir)) break;
            if (auto id = file_id(dir)) ids.push_back(*id);
        }
        return ids;
    }

    // A directory that appeared at `path`: watches it and what lies below,
    // adding every path found below it to `found`. Each directory's watch is
    // added before the walk lists it, so an entry made in it is either listed
    // or reported by the new watch. Links back to a watched ancestor are not
    // followed, as the first walk of a root would not follow them (the walker
    // itself knows only the ancestors below `path`). At the watch limit the
    // rest is still listed, unwatched, and `error` tells why.
    void watch_new_tree(const std::string& path, std::vector<std::string>& found, std::string& error) {
        std::vector<FileId> above = watched_ancestors(path);
        auto loops = [&](std::string_view dir) {
            auto id = file_id(std::string(dir));
            return id && std::find(above.begin(), above.end(), *id) != above.end();
        };
        if (loops(path)) return;
        walker.walk(
            path,
            [&](const WalkItem& item) {
                return !stopping && !(item.type == WalkFileType::Directory && loops(item.path));
            },
            [&](const WalkItem& item) {
                if (item.is_error()) return;  // gone again, unreadable, or a loop
                if (item.depth > 0) found.emplace_back(item.path);
                if (item.type != WalkFileType::Directory || !error.empty()) return;
                std::string dir(item.path);
                int wd = add_watch(dir, true);
                int errnum = errno;
                if (wd >= 0) {
                    attach(dir, wd);
                } else if (is_limit(errnum)) {
                    error = "cannot watch " + dir + ": " + watch_error_text(errnum);
                }
            });
    }

    // Lost events may have hidden directories coming and going: the watches
    // are rebuilt from the disk. Live inodes keep their descriptors (the
    // kernel hands out the same one again), so only the stale ones go.
    void resync(std::vector<WatchEvent>& out) {
        auto old = std::move(watch_paths);
        watch_paths.clear();
        path_watch.clear();
        for (const auto& root : roots) {
            std::string error = add_tree(root, nullptr);
            if (!error.empty()) out.push_back({{}, "cannot watch " + root + ": " + error});
        }
        for (const auto& [wd, paths] : old) {
            if (!watch_paths.count(wd)) ::inotify_rm_watch(inotify_fd, wd);
        }
    }

    static bool is_directory_entry(const inotify_event& event, const std::string& path) {
        if (event.mask & IN_ISDIR) return true;
        // A link to a directory arrives as a plain entry; it is followed like
        // every other link.
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    void handle(const inotify_event& event, std::vector<WatchEvent>& out) {
        if (event.mask & IN_Q_OVERFLOW) {
            resync(out);
            if (!roots.empty()) out.push_back({roots, {}});
            return;
        }
        if (event.mask & IN_IGNORED) return forget_watch(event.wd);
        if (!(event.mask & kChangeMask)) return;  // IN_UNMOUNT: IN_IGNORED follows
        auto it = watch_paths.find(event.wd);
        if (it == watch_paths.end()) return;  // a watch removed while its events were queued
        std::string_view name(event.name, event.len ? ::strnlen(event.name, event.len) : 0);
        const std::vector<std::string> dirs = it->second;  // handling below may change the map
        WatchEvent change;
        std::string error;
        for (const auto& dir : dirs) {
            if (name.empty()) {
                change.paths.push_back(dir);  // the watched file or directory itself
                continue;
            }
            std::string path = path_join(dir, name);
            if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
                detach(path);
                detach_below(path);
            }
            bool appeared = event.mask & (IN_CREATE | IN_MOVED_TO);
            change.paths.push_back(path);
            if (appeared && is_directory_entry(event, path)) watch_new_tree(path, change.paths, error);
        }
        out.push_back(std::move(change));
        if (!error.empty()) out.push_back({{}, std::move(error)});
    }

    // ---- the thread ---------------------------------------------------------

    static void* thread_main(void* arg) {
        auto* self = static_cast<Impl*>(arg);
        ThreadSignalStack signal_stack;
        set_thread_name(kThreadName);
        self->run();
        self->events.close();
        return nullptr;
    }

    // Returns when woken by the destructor, or after sending an error event
    // when events can no longer be read.
    void run() {
        // Words, so that the records inside are aligned for inotify_event.
        auto buffer = std::make_unique<std::uint64_t[]>(kReadBufferSize / sizeof(std::uint64_t));
        auto* bytes = reinterpret_cast<char*>(buffer.get());
        pollfd fds[2] = {{inotify_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        while (true) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                events.send({{}, "waiting for file-system events failed: " + os_error_text(errno)});
                return;
            }
            if (fds[1].revents != 0) return;
            if (fds[0].revents == 0) continue;
            ssize_t n = ::read(inotify_fd, bytes, kReadBufferSize);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                events.send({{}, "reading file-system events failed: " + os_error_text(errno)});
                return;
            }
            std::vector<WatchEvent> out;
            {
                std::lock_guard lock(mutex);
                for (ssize_t pos = 0; pos < n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(bytes + pos);
                    handle(*event, out);
                    pos += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
            for (auto& event : out) events.send(std::move(event));
        }
    }
};

Expected<FileWatcher> FileWatcher::create(Channel<WatchEvent>& events) {
    auto impl = std::make_unique<Impl>(events);
    impl->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl->wake_fd < 0) return unexpected(os_error_text(errno));
    impl->inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (impl->inotify_fd < 0) return unexpected(instance_error_text(errno, impl->wake_fd));
    int rc = ::pthread_create(&impl->thread, nullptr, &Impl::thread_main, impl.get());
    if (rc != 0) return unexpected(os_error_text(rc));
    impl->thread_started = true;
    // Named from the start for ps and gdb; the thread records the name for
    // its overflow report itself, which only it can do.
    ::pthread_setname_np(impl->thread, kThreadName);
    return FileWatcher(std::move(impl));
}

FileWatcher::FileWatcher(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
FileWatcher::FileWatcher(FileWatcher&&) noexcept = default;
FileWatcher& FileWatcher::operator=(FileWatcher&&) noexcept = default;
FileWatcher::~FileWatcher() = default;

Expected<void> FileWatcher::watch(const std::string& path) {
    VORN_CHECK(m_impl, "watch() called on a moved-from FileWatcher");
    return m_impl->watch(path);
}

}  // namespace vorn::platform
