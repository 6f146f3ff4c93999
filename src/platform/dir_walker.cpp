// The disk walker keeps one path buffer that grows and shrinks with the walk
// (no allocation per entry), opens children relative to their parent's fd,
// reads directories with getdents64 into buffers reused per depth (no DIR
// allocation per directory), and trusts d_type, so a plain file or directory
// costs no stat call; only links and file systems without d_type are examined
// with fstatat. The device and inode of every directory on the current path
// are kept to recognise a link back to an ancestor.
#include "platform/dir_walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "platform/process.h"

namespace vorn::platform {

namespace {

// Past this many open directories the oldest one is read to its end and
// closed, so that a very deep tree cannot run out of file descriptors; its
// children are then reached by their full path.
constexpr std::size_t kMaxOpenDirs = 64;

constexpr std::size_t kReadBufferSize = 32 * 1024;

struct Frame {
    int fd = -1;                       // -1 once fully read or drained
    std::size_t pos = 0, end = 0;      // unread records in this depth's read buffer
    std::size_t path_length = 0;       // this directory's path in the path buffer
    std::size_t depth = 0;
    dev_t device = 0;
    ino_t inode = 0;
    // Entries read ahead when the directory was closed early: names and d_type.
    std::vector<std::pair<std::string, unsigned char>> drained;
    std::size_t next_drained = 0;
};

class Walk {
public:
    Walk(const std::string& root, const WalkFilter& filter, const WalkSink& sink)
        : m_path(root), m_filter(filter), m_sink(sink) {}

    ~Walk() {
        for (auto& frame : m_stack) {
            if (frame.fd >= 0) ::close(frame.fd);
        }
    }

    void run() {
        struct stat st;
        std::string_view root_name = last_component(m_path);
        if (::stat(m_path.c_str(), &st) != 0) return error_at(root_name, 0, os_error_text(errno));
        bool is_dir = S_ISDIR(st.st_mode);
        WalkItem root = item_here(root_name, 0);
        root.type = is_dir ? WalkFileType::Directory : S_ISREG(st.st_mode) ? WalkFileType::File : WalkFileType::Other;
        m_sink(root);
        if (is_dir) open_directory(AT_FDCWD, m_path.c_str(), root_name, 0, false);
        while (!m_stack.empty()) step();
    }

private:
    static std::string_view last_component(std::string_view path) {
        while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
        std::size_t slash = path.rfind('/');
        return slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
    }

    // An item for the path now in the buffer.
    WalkItem item_here(std::string_view name, std::size_t depth) const {
        WalkItem item;
        item.path = m_path;
        item.name = name;
        item.depth = depth;
        return item;
    }

    void error_at(std::string_view name, std::size_t depth, const std::string& message) {
        WalkItem item = item_here(name, depth);
        item.error = message;
        m_sink(item);
    }

    // Where a child of `frame` is reached: its parent's fd and its name, or,
    // once the parent has been closed early, its full path.
    std::pair<int, const char*> locate(const Frame& frame, const char* name) const {
        if (frame.fd >= 0) return {frame.fd, name};
        return {AT_FDCWD, m_path.c_str()};
    }

    char* read_buffer(std::size_t level) {
        while (m_buffers.size() <= level) m_buffers.emplace_back(new char[kReadBufferSize]);  // not zeroed: getdents fills it
        return m_buffers[level].get();
    }

    // The next record of the frame at `level`, or null at the end; `error` is
    // set when the directory could not be read further.
    const dirent64* next_record(Frame& frame, std::size_t level, int& error) {
        char* buffer = read_buffer(level);
        if (frame.pos == frame.end) {
            ssize_t n;
            while ((n = ::getdents64(frame.fd, buffer, kReadBufferSize)) < 0 && errno == EINTR) {
            }
            if (n <= 0) {
                error = n < 0 ? errno : 0;
                return nullptr;
            }
            frame.pos = 0;
            frame.end = static_cast<std::size_t>(n);
        }
        auto* record = reinterpret_cast<const dirent64*>(buffer + frame.pos);
        frame.pos += record->d_reclen;
        return record;
    }

    void close_frame(Frame& frame) {
        ::close(frame.fd);
        frame.fd = -1;
        --m_open;
    }

    // The ancestor on the current path with this identity, if any.
    const Frame* ancestor_with(dev_t device, ino_t inode) const {
        for (const auto& frame : m_stack) {
            if (frame.device == device && frame.inode == inode) return &frame;
        }
        return nullptr;
    }

    std::string loop_message(const Frame& ancestor) const {
        return "File system loop found: " + m_path + " points to an ancestor " + m_path.substr(0, ancestor.path_length);
    }

    void open_directory(int at_fd, const char* at_name, std::string_view name, std::size_t depth, bool check_loop) {
        int fd = ::openat(at_fd, at_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return error_at(name, depth, os_error_text(errno));
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            int error = errno;
            ::close(fd);
            return error_at(name, depth, os_error_text(error));
        }
        // A plain subdirectory can still be an ancestor through a bind mount.
        if (check_loop) {
            if (const Frame* ancestor = ancestor_with(st.st_dev, st.st_ino)) {
                ::close(fd);
                return error_at(name, depth, loop_message(*ancestor));
            }
        }
        if (++m_open > kMaxOpenDirs) drain_oldest();
        Frame frame;
        frame.fd = fd;
        frame.path_length = m_path.size();
        frame.depth = depth;
        frame.device = st.st_dev;
        frame.inode = st.st_ino;
        m_stack.push_back(std::move(frame));
    }

    void drain_oldest() {
        for (std::size_t level = 0; level < m_stack.size(); ++level) {
            Frame& frame = m_stack[level];
            if (frame.fd < 0) continue;
            int error = 0;
            // A read error here only loses the entries not yet read, as it would have later.
            while (const dirent64* record = next_record(frame, level, error)) {
                frame.drained.emplace_back(record->d_name, record->d_type);
            }
            close_frame(frame);
            return;
        }
    }

    // Advances the top directory by one entry, or leaves it when it is done.
    void step() {
        std::size_t level = m_stack.size() - 1;
        Frame& top = m_stack[level];
        const char* name;
        unsigned char d_type;
        if (top.fd >= 0) {
            int error = 0;
            const dirent64* record = next_record(top, level, error);
            if (!record) {
                close_frame(top);
                if (error != 0) {
                    m_path.resize(top.path_length);
                    error_at(last_component(m_path), top.depth, os_error_text(error));
                }
                m_stack.pop_back();
                return;
            }
            name = record->d_name;
            d_type = record->d_type;
        } else if (top.next_drained < top.drained.size()) {
            auto& [drained_name, drained_type] = top.drained[top.next_drained++];
            name = drained_name.c_str();
            d_type = drained_type;
        } else {
            m_stack.pop_back();
            return;
        }
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) return;
        visit(top, name, d_type);
    }

    void visit(Frame& parent, const char* name, unsigned char d_type) {
        std::size_t depth = parent.depth + 1;
        m_path.resize(parent.path_length);
        if (m_path.empty() || m_path.back() != '/') m_path.push_back('/');
        std::size_t name_start = m_path.size();
        m_path.append(name);
        std::string_view child_name(m_path.data() + name_start, m_path.size() - name_start);

        WalkFileType type = WalkFileType::Other;
        bool followed = false;
        if (d_type == DT_DIR) {
            type = WalkFileType::Directory;
        } else if (d_type == DT_REG) {
            type = WalkFileType::File;
        } else if (d_type == DT_LNK || d_type == DT_UNKNOWN) {
            auto [at_fd, at_name] = locate(parent, name);
            struct stat st;
            // Following the link: a broken one fails here (ENOENT, or ELOOP
            // for links that lead only to each other).
            if (::fstatat(at_fd, at_name, &st, 0) != 0) return error_at(child_name, depth, os_error_text(errno));
            if (S_ISDIR(st.st_mode)) {
                if (const Frame* ancestor = ancestor_with(st.st_dev, st.st_ino)) {
                    return error_at(child_name, depth, loop_message(*ancestor));
                }
                type = WalkFileType::Directory;
                followed = true;
            } else if (S_ISREG(st.st_mode)) {
                type = WalkFileType::File;
            }
        }

        WalkItem item = item_here(child_name, depth);
        item.type = type;
        if (!m_filter(item)) return;
        m_sink(item);
        if (type != WalkFileType::Directory) return;
        auto [at_fd, at_name] = locate(parent, name);
        // `parent` may move when the stack grows; nothing below touches it.
        open_directory(at_fd, at_name, child_name, depth, !followed);
    }

    std::string m_path;
    const WalkFilter& m_filter;
    const WalkSink& m_sink;
    std::vector<Frame> m_stack;
    std::vector<std::unique_ptr<char[]>> m_buffers;  // one read buffer per depth
    std::size_t m_open = 0;  // frames whose fd is still open
};

}  // namespace

void DiskWalker::walk(const std::string& root, const WalkFilter& filter, const WalkSink& sink) const {
    Walk(root, filter, sink).run();
}

// ---- MemoryWalker ---------------------------------------------------------------

void MemoryWalker::add(const std::string& path, WalkFileType type) {
    std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        std::string parent = path.substr(0, slash);
        bool known = false;
        for (const auto& node : m_nodes) known = known || node.path == parent;
        if (!known) add(parent, WalkFileType::Directory);
    }
    m_nodes.push_back({path, type, {}});
}

void MemoryWalker::add_error(const std::string& path, const std::string& message) {
    add(path, WalkFileType::Other);
    m_nodes.back().error = message;
}

void MemoryWalker::walk(const std::string& root, const WalkFilter& filter, const WalkSink& sink) const {
    for (const auto& node : m_nodes) {
        if (node.path != root) continue;
        WalkItem item;
        item.path = node.path;
        item.name = std::string_view(node.path).substr(node.path.rfind('/') + 1);
        item.type = node.type;
        item.error = node.error;
        sink(item);
        if (node.error.empty() && node.type == WalkFileType::Directory) walk_below(node, 1, filter, sink);
        return;
    }
    WalkItem missing;
    missing.path = root;
    missing.name = std::string_view(root).substr(root.rfind('/') + 1);
    missing.error = "No such file or directory (os error 2)";
    sink(missing);
}

void MemoryWalker::walk_below(const Node& dir, std::size_t depth, const WalkFilter& filter,
                              const WalkSink& sink) const {
    for (const auto& node : m_nodes) {
        std::size_t slash = node.path.rfind('/');
        if (slash == std::string::npos || std::string_view(node.path).substr(0, slash) != dir.path) continue;
        WalkItem item;
        item.path = node.path;
        item.name = std::string_view(node.path).substr(slash + 1);
        item.depth = depth;
        item.type = node.type;
        item.error = node.error;
        if (!item.is_error() && !filter(item)) continue;
        sink(item);
        if (!item.is_error() && node.type == WalkFileType::Directory) walk_below(node, depth + 1, filter, sink);
    }
}

}  // namespace vorn::platform
