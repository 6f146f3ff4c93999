// The expansion of testpaths entries: a port of Python 3.11's glob module,
// step for step (os.path.split, has_magic, _glob0/_glob1/_glob2 and the
// recursive listing), so that corner cases such as a trailing "/" (only
// directories), hidden names and a leading "**" come out as pytest gets
// them. Listings go through the directory walker held to one level.
#include "collector/testpaths.h"

#include <algorithm>
#include <optional>

#include "platform/dir_walker.h"
#include "platform/files.h"
#include "platform/glob.h"
#include "platform/paths.h"

namespace vorn {
namespace {

// A link that leads back up would make Python's listing run until the path
// grows too long; a depth this deep is as far as any test tree goes.
constexpr std::size_t kMaxRecursiveDepth = 64;

bool has_magic(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }
bool is_hidden(std::string_view name) { return !name.empty() && name[0] == '.'; }

// os.path.split: the head keeps a root of slashes, loses any other trailing ones.
std::pair<std::string, std::string> split(std::string_view path) {
    const std::size_t cut = path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1;
    std::string head(path.substr(0, cut));
    const std::string tail(path.substr(cut));
    if (!head.empty() && head.find_first_not_of('/') != std::string::npos) {
        while (head.ends_with('/')) head.pop_back();
    }
    return {std::move(head), tail};
}

// os.path.join of two parts.
std::string os_join(std::string_view a, std::string_view b) {
    if (b.starts_with('/') || a.empty()) return std::string(b);
    std::string out(a);
    if (!out.ends_with('/')) out.push_back('/');
    out.append(b);
    return out;
}

// glob's _join: either part alone when the other is empty.
std::string glob_join(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return std::string(a.empty() ? b : a);
    return os_join(a, b);
}

bool exists(const std::string& path) { return !path.empty() && platform::metadata(path).has_value(); }

bool is_dir(const std::string& path) {
    const std::optional<platform::FileMetadata> meta = path.empty() ? std::nullopt : platform::metadata(path);
    return meta && meta->is_directory;
}

std::vector<std::string> list_names(const std::string& dir, bool dirs_only) {
    std::vector<std::string> names;
    const platform::DiskWalker walker;
    walker.walk(
        dir,
        [&](const platform::WalkItem& item) {
            if (!dirs_only || item.type == platform::WalkFileType::Directory) names.emplace_back(item.name);
            return false;  // never below the first level
        },
        [](const platform::WalkItem&) {});
    return names;
}

std::vector<std::string> glob1(const std::string& dir, const std::string& pattern, bool dirs_only) {
    std::vector<std::string> out;
    Expected<platform::Glob> glob = platform::compile_glob(pattern);
    if (!glob) return out;
    for (std::string& name : list_names(dir, dirs_only)) {
        if (!is_hidden(pattern) && is_hidden(name)) continue;
        if (platform::glob_is_match(*glob, name)) out.push_back(std::move(name));
    }
    return out;
}

std::vector<std::string> glob0(const std::string& dir, const std::string& name) {
    if (name.empty() ? is_dir(dir) : exists(glob_join(dir, name))) return {name};
    return {};
}

void rlistdir(const std::string& dir, bool dirs_only, std::size_t depth, const std::string& prefix,
              std::vector<std::string>& out) {
    if (depth > kMaxRecursiveDepth) return;
    for (const std::string& name : list_names(dir, dirs_only)) {
        if (is_hidden(name)) continue;
        const std::string relative = glob_join(prefix, name);
        out.push_back(relative);
        rlistdir(glob_join(dir, name), dirs_only, depth + 1, relative, out);
    }
}

std::vector<std::string> glob2(const std::string& dir, bool dirs_only) {
    std::vector<std::string> out{std::string()};
    rlistdir(dir, dirs_only, 0, "", out);
    return out;
}

void iglob(const std::string& pathname, const std::string& root, bool dirs_only, std::vector<std::string>& out) {
    const auto [dirname, basename] = split(pathname);
    if (!has_magic(pathname)) {
        if (basename.empty() ? is_dir(glob_join(root, dirname)) : exists(glob_join(root, pathname))) {
            out.push_back(pathname);
        }
        return;
    }
    if (dirname.empty()) {
        std::vector<std::string> names =
            basename == "**" ? glob2(root, dirs_only) : glob1(root, basename, dirs_only);
        out.insert(out.end(), names.begin(), names.end());
        return;
    }
    std::vector<std::string> dirs;
    if (dirname != pathname && has_magic(dirname)) {
        iglob(dirname, root, true, dirs);
    } else {
        dirs.push_back(dirname);
    }
    for (const std::string& dir : dirs) {
        const std::string at = glob_join(root, dir);
        const std::vector<std::string> names = !has_magic(basename) ? glob0(at, basename)
                                               : basename == "**"   ? glob2(at, dirs_only)
                                                                    : glob1(at, basename, dirs_only);
        for (const std::string& name : names) out.push_back(os_join(dir, name));
    }
}

}  // namespace

std::vector<std::string> python_glob(std::string_view pattern, const std::string& dir) {
    std::vector<std::string> out;
    const std::string pathname(pattern);
    iglob(pathname, dir, false, out);
    // A pattern that starts with "**" first yields the empty text, which
    // glob drops.
    if ((pathname.empty() || pathname.starts_with("**")) && !out.empty() && out.front().empty()) {
        out.erase(out.begin());
    }
    return out;
}

std::vector<std::string> expand_testpaths(const std::vector<std::string>& testpaths, const std::string& rootdir) {
    std::vector<std::string> roots;
    for (const std::string& entry : testpaths) {
        std::vector<std::string> matches = python_glob(entry, rootdir);
        std::sort(matches.begin(), matches.end());
        for (const std::string& match : matches) roots.push_back(platform::path_join(rootdir, match));
    }
    return roots;
}

}  // namespace vorn
