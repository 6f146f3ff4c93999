// CollectedFile: one walked test file and the test names found in it. Built by
// collection, read by the commands and taken over by the run pipeline.
#pragma once

#include <string>
#include <vector>

#include "keyword/test_keywords.h"

namespace vorn {

struct CollectedFile {
    // Relative to rootdir with '/' separators, or the full path for a file
    // outside rootdir; invalid UTF-8 replaced by U+FFFD.
    std::string path;
    // The absolute path as the walk produced it (normalised by its text, links
    // in place, as pytest has it), as bytes.
    std::string abs_path;
    // Test names in discovery order: "func", "func[id]", "Class::method", ...
    std::vector<std::string> tests;
    // The file could not be read or parsed, so it has no tests. Only pytest
    // can report what is wrong with it, so a run hands it the file's path.
    bool parse_failed = false;
    // A conftest's collect_ignore(_glob) names the file: pytest collects it
    // only when handed it by name, which a run never does.
    bool ignored = false;
    // What -k matches its tests by besides their own names (test_keywords.h):
    // the module's node names, and per test, by its name without the
    // parametrization, its marks and function attributes.
    std::vector<std::string> keywords{};
    TestKeywordMap test_keywords{};
};

}  // namespace vorn
