// Helpers of the end-to-end tests of `vorn run`: a fixture project copied into
// a fresh directory, vorn run there with the interpreter that has pytest, and
// the check that nothing vorn started outlives it (every pytest process and
// warm worker works in the project directory, so any process whose current
// directory lies inside it is one left behind).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json.h"
#include "support/test_support.h"

namespace vorn::test {

// The pids of the processes whose current directory is `dir` or below it.
inline std::vector<std::string> processes_working_in(const std::string& given) {
    std::vector<std::string> found;
    std::error_code error;
    const std::string dir = std::filesystem::canonical(given, error).string();
    if (error) return found;
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (dirent* entry = ::readdir(proc)) {
        std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        char target[PATH_MAX];
        ssize_t n = ::readlink(("/proc/" + name + "/cwd").c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        std::string cwd(target, static_cast<std::size_t>(n));
        if (cwd == dir || cwd.starts_with(dir + "/")) found.push_back(name);
    }
    ::closedir(proc);
    return found;
}

inline void set_mtime(const std::string& path, std::int64_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) ADD_FAILURE() << "cannot set the time of " << path;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Passed, failed (failures and errors) and skipped tests.
struct PytestCounts {
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;
    std::uint64_t skipped = 0;
    bool operator==(const PytestCounts&) const = default;
};

inline void PrintTo(const PytestCounts& c, std::ostream* os) {
    *os << c.passed << " passed, " << c.failed << " failed, " << c.skipped << " skipped";
}

// What pytest itself counts when run on `args` in `dir`, read from its last
// line ("3 passed, 1 failed, 2 errors in 0.41s"), and its exit code.
struct PytestRun {
    PytestCounts counts;
    int exit_code = -1;
};

inline PytestRun run_pytest(const std::string& dir, const std::vector<std::string>& args,
                            std::map<std::string, std::string> env = {}) {
    std::vector<std::string> argv = {test_python(), "-m", "pytest", "-q", "-p", "no:cacheprovider"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProgramResult result = run_program(argv, ProgramOptions{.cwd = dir, .env = std::move(env)});
    const std::vector<std::string> lines = lines_of(result.out);
    PytestRun run;
    run.exit_code = result.exit_code;
    if (lines.empty()) {
        ADD_FAILURE() << "pytest printed nothing: " << result.err;
        return run;
    }
    static const std::regex kCount(R"(([0-9]+) (passed|failed|skipped|errors?)\b)");
    for (std::sregex_iterator it(lines.back().begin(), lines.back().end(), kCount), end; it != end; ++it) {
        const std::uint64_t n = std::stoull((*it)[1]);
        const std::string word = (*it)[2];
        (word == "passed" ? run.counts.passed : word == "skipped" ? run.counts.skipped : run.counts.failed) += n;
    }
    return run;
}

inline PytestCounts pytest_counts(const std::string& dir, const std::vector<std::string>& args) {
    return run_pytest(dir, args).counts;
}

// The members of vorn's --json summary, read from the last line of its output.
struct RunSummary {
    std::uint64_t chunks = 0;
    std::uint64_t collected = 0;
    std::uint64_t failed_chunks = 0;
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;
    std::uint64_t skipped = 0;
    std::vector<std::string> failed_ids;

    PytestCounts counts() const { return {passed, failed, skipped}; }
};

inline RunSummary run_summary_of(const std::string& out) {
    RunSummary summary;
    const std::vector<std::string> lines = lines_of(out);
    auto document = lines.empty() ? Expected<json::Value>(unexpected(std::string("no output")))
                                  : json::parse(lines.back());
    if (!document || !document->is<json::Object>()) {
        ADD_FAILURE() << "no JSON summary on the last line of: " << out;
        return summary;
    }
    auto number = [](const json::Value& value) {
        if (const auto* u = value.get<std::uint64_t>()) return *u;
        if (const auto* i = value.get<std::int64_t>()) return static_cast<std::uint64_t>(*i);
        ADD_FAILURE() << "not a count";
        return std::uint64_t{0};
    };
    for (const auto& [key, value] : *document->get<json::Object>()) {
        if (key == "chunks") summary.chunks = number(value);
        if (key == "collected") summary.collected = number(value);
        if (key == "failed_chunks") summary.failed_chunks = number(value);
        if (key == "passed") summary.passed = number(value);
        if (key == "failed") summary.failed = number(value);
        if (key == "skipped") summary.skipped = number(value);
        if (key == "failed_ids") {
            for (const json::Value& id : *value.get<json::Array>()) summary.failed_ids.push_back(*id.get<std::string>());
        }
    }
    return summary;
}

// A project in a fresh directory; run() runs `vorn run` in it.
class RunProject : public ::testing::Test {
protected:
    // Copies tests/fixtures/<name> into the directory.
    void copy_fixture(const std::string& name) { copy_tree(fixture_path(name), m_dir.path()); }

    ProgramResult run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        std::vector<std::string> full = {"run", "--python", test_python()};
        full.insert(full.end(), args.begin(), args.end());
        ProgramResult result = run_vorn(full, ProgramOptions{.cwd = m_dir.path(), .env = std::move(env)});
        EXPECT_EQ(processes_working_in(m_dir.path()), std::vector<std::string>{}) << "processes left behind";
        return result;
    }

    std::string path(const std::string& relative) const { return m_dir / relative; }
    std::string read(const std::string& relative) const { return read_file(m_dir / relative); }
    bool exists(const std::string& relative) const { return std::filesystem::exists(m_dir / relative); }
    // The run order the fixture's conftest logged, emptied for the next run.
    std::vector<std::string> take_run_order() {
        std::vector<std::string> order = exists("run_order.log") ? lines_of(read("run_order.log")) : std::vector<std::string>{};
        std::filesystem::remove(m_dir / "run_order.log");
        return order;
    }

    TempDir m_dir;
};

}  // namespace vorn::test
