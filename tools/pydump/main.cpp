// vorn-pydump FILE            prints FILE's tree like CPython's
//                             ast.dump(tree, include_attributes=True), exit 0;
//                             on a syntax error "SyntaxError: LINE: MESSAGE", exit 1
// vorn-pydump --time FILE...  parses every file on this thread, prints no tree,
//                             and ends with "parsed N files, B bytes, S seconds, E errors"
//
// Files are read as CPython reads source bytes: a coding declaration in the
// first two lines is honoured, so that columns match CPython's.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/output.h"
#include "python/ast_dump.h"
#include "python/parser.h"
#include "python/source_encoding.h"

namespace {

using namespace vorn::python;

bool read_whole_file(const std::string& path, std::string& out, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string(std::strerror(errno));
        return false;
    }
    out.clear();
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::string(std::strerror(errno));
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

int dump_file(const std::string& path) {
    std::string bytes, error;
    if (!read_whole_file(path, bytes, error)) {
        vorn::platform::write_stderr("vorn-pydump: cannot read " + path + ": " + error + "\n");
        return 2;
    }
    SourceText source = decode_python_source(bytes);
    if (!source.ok) {
        vorn::platform::write_stdout("SyntaxError: " + std::to_string(source.error_line) + ": " + source.error + "\n");
        return 1;
    }
    ParseOptions options;
    options.error_choice = ErrorChoice::LikeCPython;
    auto result = parse_python_module(source.text, options);
    if (!result) {
        LineIndex lines(source.text);
        vorn::platform::write_stdout("SyntaxError: " + std::to_string(lines.line(result.error().range.start)) + ": " +
                                     result.error().message + "\n");
        return 1;
    }
    std::string out = dump_module(result->module(), source.text, true);
    out.push_back('\n');
    vorn::platform::write_stdout(out);
    return 0;
}

int time_files(const std::vector<std::string>& paths) {
    // Read everything first, so the timing covers parsing alone.
    std::vector<std::string> texts;
    texts.reserve(paths.size());
    size_t bytes = 0;
    for (const std::string& path : paths) {
        std::string data, error;
        if (!read_whole_file(path, data, error)) {
            vorn::platform::write_stderr("vorn-pydump: cannot read " + path + ": " + error + "\n");
            return 2;
        }
        SourceText source = decode_python_source(data);
        texts.push_back(source.ok ? std::move(source.text) : std::move(data));
        bytes += texts.back().size();
    }
    size_t errors = 0;
    auto start = std::chrono::steady_clock::now();
    for (const std::string& text : texts) {
        auto result = parse_python_module(text);
        if (!result) ++errors;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char line[160];
    std::snprintf(line, sizeof line, "parsed %zu files, %zu bytes, %.6f seconds, %zu errors\n", texts.size(), bytes,
                  seconds, errors);
    vorn::platform::write_stdout(line);
    return 0;
}

int run(std::vector<std::string> args) {
    if (!args.empty() && args[0] == "--time") {
        args.erase(args.begin());
        return time_files(args);
    }
    if (args.size() != 1) {
        vorn::platform::write_stderr("usage: vorn-pydump FILE\n       vorn-pydump --time FILE...\n");
        return 2;
    }
    return dump_file(args[0]);
}

}  // namespace

int main(int argc, char** argv) {
    // Writing a dump recurses once per level of the tree, which may be thousands
    // deep: do the work on a thread with room for that.
    struct Job {
        std::vector<std::string> args;
        int code = 0;
    } job{std::vector<std::string>(argv + 1, argv + argc)};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, size_t{64} << 20);
    pthread_t thread;
    auto body = [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        j->code = run(std::move(j->args));
        return nullptr;
    };
    if (pthread_create(&thread, &attr, body, &job) != 0) return run(std::move(job.args));
    pthread_join(thread, nullptr);
    return job.code;
}
