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

void append_test_node_names(std::string_view test_name, std::vector<std::string>& out) {
    // "::" inside the parametrization is part of the function's name.
    const std::string_view plain = without_parametrization(test_name);
    std::size_t start = 0;
    for (std::size_t joint = plain.find("::"); joint != std::string_view::npos; joint = plain.find("::", start)) {
        out.push_back(platform::to_lower_full(test_name.substr(start, joint - start)));
        start = joint + 2;
    }
    out.push_back(platform::to_lower_full(test_name.substr(start)));
}

}  // namespace vorn
