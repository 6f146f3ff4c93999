// ConfigFileSystem on the disk, through the platform's file layer.
#include "config/config_fs.h"

#include "platform/files.h"

namespace vorn {
namespace {

class RealConfigFileSystem final : public ConfigFileSystem {
public:
    // When metadata yields nothing the answer is false rather than an error, so a directory
    // without a pyvenv.cfg is simply not excluded.
    bool is_regular_file(const std::string& path) const override {
        const std::optional<platform::FileMetadata> meta = platform::metadata(path);
        return meta && meta->is_regular;
    }

    Expected<std::string> read_file(const std::string& path) const override { return platform::read_file(path); }
};

}  // namespace

// A function-local static, built on the first call and shared by every caller until the program
// ends.
const ConfigFileSystem& real_config_fs() {
    static const RealConfigFileSystem fs;
    return fs;
}

}  // namespace vorn
