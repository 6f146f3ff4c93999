// The collect command's JSON document, through the shared JSON writer.
#include "commands/collect_json.h"

#include "platform/files.h"
#include "platform/json.h"

namespace vorn {

// Each collected file becomes one object, in the order the files come, with its test names kept in
// their order.
std::string collect_json_document(const std::vector<CollectedFile>& files) {
    json::Array array;
    array.reserve(files.size());
    for (const CollectedFile& file : files) {
        json::Array tests(file.tests.begin(), file.tests.end());
        array.emplace_back(json::Object{
            {"path", file.path},
            {"abs_path", platform::to_utf8_lossy(file.abs_path)},
            {"tests", std::move(tests)},
        });
    }
    std::string text = json::dump_pretty(json::Value(std::move(array)));
    // The dump gets its closing line feed here, so the document ends with a complete line.
    text.push_back('\n');
    return text;
}

}  // namespace vorn
