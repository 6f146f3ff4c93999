// The recursive directory walker. From one root it yields every entry below
// it (hidden ones included, across file systems, with no depth or size limit,
// no ignore files) and error items for what cannot be read. Symbolic links are
// followed: an entry reached through a link has the target's type and a path
// under the link's own location; a link back to one of its own ancestor
// directories, and a broken link, are error items. The caller's filter is
// asked about every entry below the root before it is yielded, and a
// directory it rejects is never opened. Entries come in no particular order.
//
// MemoryWalker is an in-memory stand-in for the tests of callers.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::platform {

// File is a regular file; Other is what is neither a directory nor a regular
// file (a FIFO, a socket, a device), which nobody should try to read as a source.
enum class WalkFileType { Directory, File, Symlink, Other };

// One item of a walk. Its views are valid only during the call it is given to.
struct WalkItem {
    std::string_view path;  // the root, or the root joined with the names below it
    std::string_view name;  // the last component of `path`
    std::size_t depth = 0;  // the root is 0
    // Entries only: the type after links are followed, so never Symlink from
    // the disk walker (kept for callers that state an unfollowed link).
    WalkFileType type = WalkFileType::Other;
    std::string_view error;  // non-empty for an error item: what went wrong at `path`
    bool is_error() const { return !error.empty(); }
};

// Asked about every entry at depth 1 and deeper (never about error items or
// the root): true yields it and, for a directory, descends into it.
using WalkFilter = std::function<bool(const WalkItem&)>;
using WalkSink = std::function<void(const WalkItem&)>;

class DirWalker {
public:
    virtual ~DirWalker() = default;
    // Calls `sink` for every item, in walk order, on the calling thread. A root
    // that cannot be examined gives one error item.
    virtual void walk(const std::string& root, const WalkFilter& filter, const WalkSink& sink) const = 0;
};

// The real file system, through openat/readdir.
class DiskWalker final : public DirWalker {
public:
    void walk(const std::string& root, const WalkFilter& filter, const WalkSink& sink) const override;
};

// A tree held in memory. Adding a path adds its missing parents as
// directories; items come out depth first, in the order they were added.
class MemoryWalker final : public DirWalker {
public:
    void add(const std::string& path, WalkFileType type);
    // An error item at `path` (an unreadable directory, a broken link, ...).
    void add_error(const std::string& path, const std::string& message);
    void walk(const std::string& root, const WalkFilter& filter, const WalkSink& sink) const override;

private:
    struct Node {
        std::string path;
        WalkFileType type;
        std::string error;
    };
    void walk_below(const Node& dir, std::size_t depth, const WalkFilter& filter, const WalkSink& sink) const;
    std::vector<Node> m_nodes;
};

}  // namespace vorn::platform
