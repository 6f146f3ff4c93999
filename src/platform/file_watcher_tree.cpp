// The watcher's record of what is watched: adding trees as the filter
// allows, following a root's name, dropping what went away, refreshing a path
// against the disk and rebuilding everything after lost events. Called with
// the mutex held, by watch() on the caller's thread or by the event thread.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_watcher_impl.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace vorn::platform {

namespace watching {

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

std::optional<FileId> file_id(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

std::optional<FileId> directory_id(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

}  // namespace watching

namespace {

using namespace watching;

bool is_limit(int errnum) { return errnum == ENOSPC || errnum == ENOMEM; }

std::string watch_error_text(int errnum) {
    return errnum == ENOSPC ? limit_text(errnum, "watch", "max_user_watches") : os_error_text(errnum);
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

// The paths of the directories strictly below `path` sort in [lower, upper).
std::pair<std::string, std::string> below_range(const std::string& path) {
    std::string lower = path.back() == '/' ? path : path + "/";
    std::string upper = lower;
    upper.back() = '/' + 1;
    return {lower, upper};
}

}  // namespace

bool FileWatcher::Impl::attach(const std::string& path, int wd) {
    auto [it, inserted] = path_watch.try_emplace(path, wd);
    if (!inserted) {
        if (it->second == wd) return false;
        release(it->second, path);
        it->second = wd;
    }
    std::vector<std::string>& paths = watch_paths[wd];
    if (paths.empty()) {
        if (auto id = file_id(path)) watch_ids[wd] = *id;
    }
    paths.push_back(path);
    return true;
}

void FileWatcher::Impl::release(int wd, const std::string& path) {
    auto it = watch_paths.find(wd);
    if (it == watch_paths.end()) return;
    auto& paths = it->second;
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
    if (!paths.empty()) return;
    ::inotify_rm_watch(inotify_fd, wd);
    watch_paths.erase(it);
    watch_ids.erase(wd);
}

void FileWatcher::Impl::detach(const std::string& path) {
    auto it = path_watch.find(path);
    if (it == path_watch.end()) return;
    int wd = it->second;
    path_watch.erase(it);
    release(wd, path);
}

void FileWatcher::Impl::detach_below(const std::string& path) {
    auto [lower, upper] = below_range(path);
    std::vector<std::string> doomed;
    for (auto it = path_watch.lower_bound(lower); it != path_watch.end() && it->first < upper; ++it) {
        doomed.push_back(it->first);
    }
    for (const auto& p : doomed) detach(p);
}

void FileWatcher::Impl::forget_watch(int wd) {
    auto it = watch_paths.find(wd);
    if (it == watch_paths.end()) return;
    std::vector<std::string> paths = std::move(it->second);
    watch_paths.erase(it);
    watch_ids.erase(wd);
    for (const auto& path : paths) {
        auto found = path_watch.find(path);
        if (found == path_watch.end() || found->second != wd) continue;
        path_watch.erase(found);
        detach_below(path);
    }
}

int FileWatcher::Impl::add_watch(const std::string& path, bool directory) {
    // IN_ONLYDIR closes the window in which a directory we walked is
    // replaced by a file of the same name.
    return ::inotify_add_watch(inotify_fd, path.c_str(),
                               kChangeMask | kSelfMask | (directory ? IN_ONLYDIR : 0));
}

std::string FileWatcher::Impl::add_tree(const std::string& root, const WatchDirFilter& filter, std::vector<std::string>* attached) {
    std::string error;
    walker.walk(
        root,
        [&](const WalkItem& item) {
            return error.empty() && !stopping && item.type == WalkFileType::Directory &&
                   (!filter || filter(item.path));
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

Expected<void> FileWatcher::Impl::watch(const std::string& path, WatchDirFilter filter) {
    std::string root = absolute_path(path);
    std::lock_guard lock(mutex);
    std::vector<std::string> attached;
    std::string error = add_tree(root, filter, &attached);
    if (!error.empty()) {
        // All or nothing: a half-watched root would fail silently later,
        // and its watches would only eat into the limit.
        for (const auto& p : attached) detach(p);
        return unexpected(std::move(error));
    }
    auto same = [&](const Root& r) { return r.path == root; };
    if (std::find_if(roots.begin(), roots.end(), same) == roots.end()) roots.push_back({root, std::move(filter)});
    // Without its name followed, a root that is replaced is lost, but
    // what is watched now still works: a parent that cannot be watched
    // (unreadable, or at the limit) is no reason to refuse the root.
    if (directory_id(root)) add_anchor(root, true);
    return {};
}

Expected<void> FileWatcher::Impl::watch_file(const std::string& path) {
    std::string file = absolute_path(path);
    std::lock_guard lock(mutex);
    if (int errnum = add_anchor(file, false); errnum != 0) return unexpected(watch_error_text(errnum));
    return {};
}

int FileWatcher::Impl::add_anchor(const std::string& path, bool is_root) {
    std::optional<std::string_view> parent = path_parent(path);
    std::optional<std::string_view> name = path_file_name(path);
    if (!parent || !name) return EINVAL;
    int wd = ::inotify_add_watch(anchor_fd, std::string(*parent).c_str(), kChangeMask | IN_ONLYDIR);
    if (wd < 0) return errno;
    std::vector<Anchor>& list = anchors[wd];
    auto same = [&](const Anchor& a) { return a.path == path && a.is_root == is_root; };
    if (std::find_if(list.begin(), list.end(), same) == list.end()) list.push_back({std::string(*name), path, is_root});
    return 0;
}

bool FileWatcher::Impl::allowed_below(const Root& root, std::string_view dir) {
    if (!root.filter) return true;
    for (std::optional<std::string_view> d = dir; d && !path_equal(*d, root.path); d = path_parent(*d)) {
        if (!root.filter(*d)) return false;
    }
    return true;
}

const FileWatcher::Impl::Root* FileWatcher::Impl::governing_root(std::string_view dir) const {
    for (const Root& root : roots) {
        if (path_is_below(dir, root.path) && allowed_below(root, dir)) return &root;
    }
    return nullptr;
}

std::vector<FileId> FileWatcher::Impl::watched_ancestors(std::string_view path) const {
    std::vector<FileId> ids;
    for (auto parent = path_parent(path); parent; parent = path_parent(*parent)) {
        std::string dir(*parent);
        if (!path_watch.count(dir)) break;
        if (auto id = file_id(dir)) ids.push_back(*id);
    }
    return ids;
}

void FileWatcher::Impl::watch_new_tree(const std::string& path, std::vector<std::string>& found, std::string& error) {
    // The filter is asked about every directory on the way down from the
    // root: one that appears inside a directory that the filter has come
    // to refuse since it was watched (a virtual environment gets its
    // marker file after its first directories) stays unwatched.
    const Root* root = governing_root(path);
    if (!root) return;
    std::vector<FileId> above = watched_ancestors(path);
    auto loops = [&](std::string_view dir) {
        auto id = file_id(std::string(dir));
        return id && std::find(above.begin(), above.end(), *id) != above.end();
    };
    if (loops(path)) return;
    walker.walk(
        path,
        [&](const WalkItem& item) {
            if (stopping || item.type != WalkFileType::Directory) return !stopping;
            return !loops(item.path) && (!root->filter || root->filter(item.path));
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

void FileWatcher::Impl::resync(std::vector<WatchEvent>& out) {
    auto old = std::move(watch_paths);
    watch_paths.clear();
    watch_ids.clear();
    path_watch.clear();
    for (const auto& root : roots) {
        std::string error = add_tree(root.path, root.filter, nullptr);
        if (!error.empty()) out.push_back({{}, "cannot watch " + root.path + ": " + error});
    }
    for (const auto& [wd, paths] : old) {
        if (!watch_paths.count(wd)) ::inotify_rm_watch(inotify_fd, wd);
    }
}

std::vector<std::string> FileWatcher::Impl::root_paths() const {
    std::vector<std::string> paths;
    for (const Root& root : roots) paths.push_back(root.path);
    return paths;
}

void FileWatcher::Impl::refresh(const std::string& path, std::vector<WatchEvent>& out) {
    std::optional<FileId> now = directory_id(path);
    if (auto it = path_watch.find(path); it != path_watch.end()) {
        auto id = watch_ids.find(it->second);
        if (now && id != watch_ids.end() && id->second == *now) return;
        detach(path);
        detach_below(path);
    } else if (!now) {
        return;
    }
    WatchEvent change{{path}, {}};
    std::string error;
    if (now) watch_new_tree(path, change.paths, error);
    out.push_back(std::move(change));
    if (!error.empty()) out.push_back({{}, std::move(error)});
}

}  // namespace vorn::platform
