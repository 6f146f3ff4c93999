// The watcher's thread and its handling of the kernel's events. The thread
// sleeps in poll() on both inotify descriptors and an eventfd that the
// destructor signals. It handles a whole read of events under the mutex (so
// it never sees a half-recorded tree of a concurrent watch()) and sends them
// after releasing it.
#include "platform/file_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_watcher_impl.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/startup.h"

namespace vorn::platform {

namespace {

using namespace watching;

// Room for about two thousand events per read; it must at least hold one
// event with the longest name.
constexpr std::size_t kReadBufferSize = 64 * 1024;
static_assert(kReadBufferSize >= sizeof(inotify_event) + NAME_MAX + 1);

constexpr const char* kThreadName = "vorn-watcher";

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

}  // namespace

FileWatcher::Impl::~Impl() {
    if (thread_started) {
        stopping = true;
        std::uint64_t one = 1;
        // Cannot fail: the counter is far from its maximum.
        [[maybe_unused]] ssize_t written = ::write(wake_fd, &one, sizeof one);
        ::pthread_join(thread, nullptr);
    }
    if (inotify_fd >= 0) ::close(inotify_fd);
    if (anchor_fd >= 0) ::close(anchor_fd);
    if (wake_fd >= 0) ::close(wake_fd);
}

bool FileWatcher::Impl::is_directory_entry(const inotify_event& event, const std::string& path) {
    if (event.mask & IN_ISDIR) return true;
    // A link to a directory arrives as a plain entry; it is followed like
    // every other link.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void FileWatcher::Impl::handle(const inotify_event& event, std::vector<WatchEvent>& out) {
    if (event.mask & IN_Q_OVERFLOW) {
        resync(out);
        if (!roots.empty()) out.push_back({root_paths(), {}});
        return;
    }
    if (event.mask & IN_IGNORED) return forget_watch(event.wd);
    if (event.mask & kSelfMask) {
        auto it = watch_paths.find(event.wd);
        if (it == watch_paths.end()) return;  // already dropped through its parent's event
        const std::vector<std::string> paths = it->second;  // refreshing changes the map
        for (const auto& path : paths) refresh(path, out);
        return;
    }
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

void FileWatcher::Impl::handle_anchor(const inotify_event& event, std::vector<WatchEvent>& out) {
    if (event.mask & IN_Q_OVERFLOW) {
        // Whatever happened to the names: look at each again.
        for (const auto& [wd, list] : anchors) {
            for (const Anchor& anchor : list) {
                if (anchor.is_root) refresh(anchor.path, out);
                else out.push_back({{anchor.path}, {}});
            }
        }
        return;
    }
    if (event.mask & IN_IGNORED) {
        anchors.erase(event.wd);
        return;
    }
    auto it = anchors.find(event.wd);
    if (it == anchors.end() || event.len == 0) return;
    std::string_view name(event.name, ::strnlen(event.name, event.len));
    for (const Anchor& anchor : it->second) {
        if (anchor.name != name) continue;
        if (anchor.is_root) refresh(anchor.path, out);
        else out.push_back({{anchor.path}, {}});
    }
}

void* FileWatcher::Impl::thread_main(void* arg) {
    auto* self = static_cast<Impl*>(arg);
    ThreadSignalStack signal_stack;
    set_thread_name(kThreadName);
    self->run();
    self->events.close();
    return nullptr;
}

void FileWatcher::Impl::run() {
    // Words, so that the records inside are aligned for inotify_event.
    auto buffer = std::make_unique<std::uint64_t[]>(kReadBufferSize / sizeof(std::uint64_t));
    auto* bytes = reinterpret_cast<char*>(buffer.get());
    pollfd fds[3] = {{inotify_fd, POLLIN, 0}, {anchor_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    while (true) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            events.send({{}, "waiting for file-system events failed: " + os_error_text(errno)});
            return;
        }
        if (fds[2].revents != 0) return;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, bytes, kReadBufferSize);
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
                    if (i == 0) handle(*event, out);
                    else handle_anchor(*event, out);
                    pos += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
            for (auto& event : out) events.send(std::move(event));
        }
    }
}

Expected<FileWatcher> FileWatcher::create(Channel<WatchEvent>& events) {
    auto impl = std::make_unique<Impl>(events);
    impl->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl->wake_fd < 0) return unexpected(os_error_text(errno));
    impl->inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (impl->inotify_fd < 0) return unexpected(instance_error_text(errno, impl->wake_fd));
    impl->anchor_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (impl->anchor_fd < 0) return unexpected(instance_error_text(errno, impl->wake_fd));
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

Expected<void> FileWatcher::watch(const std::string& path, WatchDirFilter filter) {
    VORN_CHECK(m_impl, "watch() called on a moved-from FileWatcher");
    return m_impl->watch(path, std::move(filter));
}

Expected<void> FileWatcher::watch_file(const std::string& path) {
    VORN_CHECK(m_impl, "watch_file() called on a moved-from FileWatcher");
    return m_impl->watch_file(path);
}

}  // namespace vorn::platform
