// Test keywords: node names taken from the collected path and test name, and
// the extra names discovery notes for each test function.
#include "keyword/test_keywords.h"

#include <algorithm>

#include "platform/unicode.h"

namespace vorn {

std::vector<std::string> module_keywords(std::string_view path, std::string_view package) {
    const std::size_t slash = path.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!package.empty()) return {platform::to_lower_full(package), platform::to_lower_full(file)};
    return {platform::to_lower_full(path.starts_with('/') ? file : path)};
}

void note_test_keywords(TestKeywordMap& sink, std::string test_name, const std::unordered_set<std::string>& marks,
                        bool decorated_by_mark, const std::vector<std::string>* attributes) {
    std::vector<std::string> keywords;
    keywords.reserve(marks.size() + 1 + (attributes ? attributes->size() : 0));
    for (const std::string& mark : marks) keywords.push_back(platform::to_lower_full(mark));
    if (decorated_by_mark) keywords.emplace_back("pytestmark");
    if (attributes) {
        for (const std::string& attribute : *attributes) keywords.push_back(platform::to_lower_full(attribute));
    }
    if (keywords.empty()) return;
    // Sorted, so that what is kept never depends on the order of a set.
    std::sort(keywords.begin(), keywords.end());
    keywords.erase(std::unique(keywords.begin(), keywords.end()), keywords.end());
    sink.insert_or_assign(std::move(test_name), std::move(keywords));
}

std::string_view without_parametrization(std::string_view test_name) {
    return test_name.substr(0, test_name.find('['));
}

void append_test_node_names(std::string_view test_name, std::string& buffer, std::string& scratch,
                            std::vector<std::string_view>& out) {
    // Each name is lowered on its own, as pytest lowers it: a final sigma
    // depends on what follows it. "::" inside the parametrization is part of
    // the function's name.
    buffer.clear();
    const std::size_t first = out.size();
    const std::string_view plain = without_parametrization(test_name);
    std::size_t start = 0;
    const auto add = [&](std::string_view part) {
        platform::to_lower_full(part, scratch);
        buffer += scratch;
        // Only the length counts for now: the views are made once the buffer
        // stops growing, the names standing in it one after another.
        out.emplace_back(scratch);
    };
    for (std::size_t joint = plain.find("::"); joint != std::string_view::npos; joint = plain.find("::", start)) {
        add(test_name.substr(start, joint - start));
        start = joint + 2;
    }
    add(test_name.substr(start));
    std::size_t offset = 0;
    for (std::size_t i = first; i < out.size(); ++i) {
        out[i] = std::string_view(buffer).substr(offset, out[i].size());
        offset += out[i].size();
    }
}

}  // namespace vorn
