// Lexical path helpers; nothing here touches the file system.
#include "platform/paths.h"

#include <algorithm>

namespace vorn::platform {
namespace {

// Used only by path_components: the comparison side treats "\" as a separator, while the splitting
// helpers below look for "/" alone.
bool is_any_separator(char c) { return c == '/' || c == '\\'; }

// The last "/"-separated component after trailing separators and "."
// components are dropped, with the text before it. `rest` keeps the
// separators that preceded the component.
struct LastComponent {
    std::string_view rest;
    std::string_view name;
};

// Trailing "/" runs are stripped, keeping a lone root, and a trailing "." component restarts the
// search on the text before it. For example, "a/b/." becomes "a/b/", then "a/b", which gives rest
// "a/" and name "b". Empty or root input gives none.
std::optional<LastComponent> last_component(std::string_view path) {
    while (true) {
        while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
        if (path.empty() || path == "/") return std::nullopt;
        const std::size_t slash = path.rfind('/');
        const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
        const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
        // A "." is dropped, except as a whole relative path of its own.
        if (name == "." && !rest.empty()) {
            path = rest;
            continue;
        }
        return LastComponent{rest, name};
    }
}

}  // namespace

// The leading root keeps its own byte, so "\a" starts with "\" and does not compare equal to "/a".
// The resulting views point into `path`.
std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    if (!path.empty() && is_any_separator(path[0])) {
        out.push_back(path.substr(0, 1));
        pos = 1;
    }
    while (pos < path.size()) {
        std::size_t end = pos;
        while (end < path.size() && !is_any_separator(path[end])) ++end;
        const std::string_view part = path.substr(pos, end - pos);
        // Empty parts (from repeated or trailing separators) are skipped. A "." is kept only when
        // it is the very first part of a relative path, so "./a/." gives ".", "a".
        if (!part.empty() && !(part == "." && !(out.empty() && pos == 0))) out.push_back(part);
        // This can step past the end after a trailing separator, which simply ends the loop.
        pos = end + 1;
    }
    return out;
}

bool path_equal(std::string_view a, std::string_view b) { return path_components(a) == path_components(b); }

bool path_is_below(std::string_view path, std::string_view base) {
    const std::vector<std::string_view> p = path_components(path);
    const std::vector<std::string_view> b = path_components(base);
    // This is a whole-component prefix test: "/ab" is not below "/a", because "ab" differs from
    // "a".
    return b.size() <= p.size() && std::equal(b.begin(), b.end(), p.begin());
}

std::optional<std::string_view> deepest_dir_holding(const std::vector<std::string>& dirs, std::string_view path) {
    std::optional<std::string_view> found;
    for (const std::string& dir : dirs) {
        // "Deepest" is judged by text length, not by component count, and on equal length the
        // first match is kept. The result views a string inside `dirs`.
        if ((!found || dir.size() > found->size()) && path_is_below(path, dir)) found = dir;
    }
    return found;
}

int path_compare(std::string_view a, std::string_view b) {
    const std::vector<std::string_view> ca = path_components(a);
    const std::vector<std::string_view> cb = path_components(b);
    const std::size_t n = std::min(ca.size(), cb.size());
    for (std::size_t i = 0; i < n; ++i) {
        // string_view compares char_traits<char>, which orders bytes as unsigned.
        if (const int c = ca[i].compare(cb[i]); c != 0) return c < 0 ? -1 : 1;
    }
    if (ca.size() == cb.size()) return 0;
    // A proper prefix sorts first, so "a" comes before "a/b" and the result is -1.
    return ca.size() < cb.size() ? -1 : 1;
}

std::optional<std::string_view> path_parent(std::string_view path) {
    const std::optional<LastComponent> last = last_component(path);
    if (!last) return std::nullopt;
    std::string_view rest = last->rest;
    while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
    return rest;
}

std::optional<std::string_view> path_file_name(std::string_view path) {
    const std::optional<LastComponent> last = last_component(path);
    // A name of "." survives last_component only when the whole relative path is ".".
    if (!last || last->name == ".." || last->name == ".") return std::nullopt;
    return last->name;
}

std::string path_join(std::string_view dir, std::string_view name) {
    if (dir.empty() || (!name.empty() && name[0] == '/')) return std::string(name);
    std::string out(dir);
    // `dir` is non-empty here, so back() is valid. An empty `name` yields "dir/".
    if (out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

std::string path_absolute(std::string_view dir, std::string_view path) {
    const std::string joined = path_join(dir, path);
    const bool rooted = joined.starts_with('/');
    std::vector<std::string_view> kept;
    std::size_t start = 0;
    // The `<=` lets the final segment after the last "/" be visited, even when it is empty.
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        const std::string_view name = std::string_view(joined).substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") continue;
        // A ".." that cannot cancel a name is kept for a relative path and dropped at a root. For
        // example, "a/../../b" gives "../b", and dir "/x" with "../../y" gives "/y".
        if (name == ".." && !kept.empty() && kept.back() != "..") {
            kept.pop_back();
        } else if (name != ".." || !rooted) {
            kept.push_back(name);
        }
    }
    if (kept.empty()) return rooted ? std::string(1, '/') : std::string(1, '.');
    std::string out;
    out.reserve(joined.size());
    for (const std::string_view name : kept) {
        // Only a rooted result starts with "/"; otherwise the separators go between names.
        if (rooted || !out.empty()) out.push_back('/');
        out.append(name);
    }
    return out;
}

}  // namespace vorn::platform
