/*
 * Builds Settings through settings_from_config, runs collect_tests over a whole directory and
 * flattens its result into a path-to-tests map, and writes shell scripts that pose as an
 * interpreter and log each call. write_fake_python and fake_python_calls share one log format: one
 * line per call, each argument ended by byte 037, and newlines inside arguments turned into 036 so
 * a call never spans two lines.
 */
#include "collector_test_util.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "collector/collection_driver.h"

namespace vorn::test {

Settings project_settings(const std::string& rootdir, const ConfigMap& map) {
    return settings_from_config(rootdir, std::nullopt, map);
}

// Entries are keyed and ordered by path; a repeated path keeps the last file's tests.
TestTable as_table(const std::vector<CollectedFile>& files) {
    TestTable table;
    for (const CollectedFile& file : files) table[file.path] = file.tests;
    return table;
}

TestTable collect_dir(const std::string& rootdir, const ConfigMap& map, const std::optional<std::string>& python,
                      const std::string& mark_expr) {
    const Settings settings = project_settings(rootdir, map);
    std::optional<SelectionExpr> expr;
    // An empty mark_expr means no filter, and collect_tests is then handed a null pointer.
    if (!mark_expr.empty()) expr.emplace(parse_selection_expr(mark_expr).value());
    return as_table(collect_tests({rootdir}, settings, python, expr ? &*expr : nullptr));
}

std::string write_fake_python(const std::string& path, const std::string& body) {
    write_file(path,
               "#!/bin/sh\n"
               "sep=$(printf '\\037')\n"
               "line=\"\"\n"
               "for a in \"$@\"; do line=\"$line$a$sep\"; done\n"
               // One write per record: probes run side by side.
               "record=$(printf '%s\\n' \"$line\" | tr '\\n' '\\036')\n"
               "printf '%s\\n' \"$record\" >> \"" + path + ".log\"\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

std::vector<std::vector<std::string>> fake_python_calls(const std::string& path) {
    std::vector<std::vector<std::string>> calls;
    std::ifstream in(path + ".log");
    std::string line;
    while (std::getline(in, line)) {
        // Newlines inside arguments were written as \036, and the record's own
        // newline too: drop the last one, restore the others.
        if (!line.empty() && line.back() == '\036') line.pop_back();
        for (char& c : line) {
            if (c == '\036') c = '\n';
        }
        std::vector<std::string> args;
        std::string arg;
        for (const char c : line) {
            // A separator ends every argument, so the empty text after the last one is dropped; a
            // call with no arguments gives an empty list.
            if (c == '\037') {
                args.push_back(arg);
                arg.clear();
            } else {
                arg.push_back(c);
            }
        }
        calls.push_back(args);
    }
    return calls;
}

}  // namespace vorn::test
