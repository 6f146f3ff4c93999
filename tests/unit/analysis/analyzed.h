// Table helpers: the text form of a source's ModuleInfo (without its path and
// dir lines, which every table shares), and of a failed analysis.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "collector/file_analysis.h"
#include "collector/module_info_dump.h"

namespace vorn::test {

inline constexpr const char* kTablePath = "/proj/tests/test_x.py";

inline std::string analyzed(const std::string& source, const std::string& path = kTablePath) {
    auto info = analyze_source(path, source);
    if (!info) return "syntax error: " + python::to_string(info.error());
    std::string text = describe_module_info(**info);
    // Drop "path: ..." and "dir: ...".
    for (int line = 0; line < 2; ++line) text.erase(0, text.find('\n') + 1);
    return text;
}

}  // namespace vorn::test

namespace vorn::test {

// Only the records of functions, classes and fixtures (their lines and the
// indented member lines below a class).
inline std::string analyzed_records(const std::string& source) {
    std::string text = analyzed(source);
    if (text.starts_with("syntax error")) return text;
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line(text.data() + start, end - start);
        if (line.starts_with("def ") || line.starts_with("class ") || line.starts_with("fixture ") ||
            line.starts_with(" ")) {
            out.append(line);
            out += '\n';
        }
        start = end + 1;
    }
    return out;
}

struct SourceCase {
    const char* name;
    const char* source;
    const char* expected;
};

}  // namespace vorn::test
