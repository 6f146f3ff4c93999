// ConfigFileSystem on the disk, through the platform's file layer.
#include "config/config_fs.h"

#include "platform/files.h"

namespace vorn {
namespace {

class RealConfigFileSystem final : public ConfigFileSystem {
public:
    bool is_regular_file(const std::string& path) const override {
        const std::optional<platform::FileMetadata> meta = platform::metadata(path);
        return meta && meta->is_regular;
    }

    std::optional<std::string> read_file(const std::string& path) const override {
        Expected<std::string> bytes = platform::read_file(path);
        if (!bytes) return std::nullopt;
        return std::move(bytes).value();
    }
};

}  // namespace

const ConfigFileSystem& real_config_fs() {
    static const RealConfigFileSystem fs;
    return fs;
}

}  // namespace vorn
