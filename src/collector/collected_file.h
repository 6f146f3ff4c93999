// CollectedFile: one walked test file and the test names found in it. Built by
// collection, read by the commands and taken over by the run pipeline.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "keyword/test_keywords.h"

namespace vorn {

struct ModuleInfo;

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
    // A run plans the file in one chunk with the file before it: pytest
    // imports both under one module name, and reports that only when it
    // meets both in one session.
    bool joins_previous = false;
    // --lf hands a recorded failure that no static test stands for; when
    // pytest does not find it (a test renamed since), the whole file goes
    // to pytest instead, as pytest's own --lf would run it.
    bool whole_when_missing = false;
    // A conftest's pytest_ignore_collect hook (or an ignore list vorn cannot
    // read) decides whether pytest collects the file, or the file makes its
    // tests at run time; it then has no tests of its own: the absolute
    // directory (or, for the latter, the file itself) a run hands pytest in
    // its place, so that the hook applies. Empty for every other file.
    std::string pytest_decides;
    // The analysis collection made of the file (none when it did not parse),
    // so that --changed follows its imports without parsing it again.
    std::shared_ptr<const ModuleInfo> module = nullptr;
};

// The number of tests of all the files.
inline std::uint64_t count_tests(const std::vector<CollectedFile>& files) {
    std::uint64_t total = 0;
    for (const CollectedFile& file : files) total += file.tests.size();
    return total;
}

}  // namespace vorn
