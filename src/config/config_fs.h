// The few file-system questions configuration asks: whether a path is a
// regular file (links followed) and what a file holds. Discovery and the
// directory-exclusion rule take this interface so that tests can give them
// an in-memory tree; real_config_fs() answers from the disk.
#pragma once

#include <string>

#include "platform/expected.h"

namespace vorn {

class ConfigFileSystem {
public:
    virtual ~ConfigFileSystem() = default;
    // An existing entry that, after links are followed, is not a directory.
    virtual bool is_regular_file(const std::string& path) const = 0;
    // The whole file as bytes, or why it cannot be read.
    virtual Expected<std::string> read_file(const std::string& path) const = 0;
};

const ConfigFileSystem& real_config_fs();

}  // namespace vorn
