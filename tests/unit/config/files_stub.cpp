// TEMPORARY: stand-ins for the platform file layer (src/platform/files.h)
// until its implementation reaches this branch; delete this file then. The
// definitions are weak, so the real ones win as soon as they are linked.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/unicode.h"

namespace vorn::platform {

__attribute__((weak)) Expected<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    if (!in || !(out << in.rdbuf())) return unexpected(std::string("cannot read"));
    return out.str();
}

__attribute__((weak)) bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Utf8Char c = decode_utf8(bytes, pos);
        if (!c.valid) return false;
        pos += c.length;
    }
    return true;
}

__attribute__((weak)) std::optional<FileMetadata> metadata(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileMetadata meta;
    meta.is_directory = S_ISDIR(st.st_mode);
    meta.is_regular = !meta.is_directory;
    return meta;
}

}  // namespace vorn::platform
