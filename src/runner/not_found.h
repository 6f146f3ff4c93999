// What pytest could not find of the arguments a chunk handed it. Static
// collection can list a test that does not exist at run time (a definition
// under a false version check, an alias of unittest.TestCase), and a file can
// vanish between collection and run. pytest then ends with a usage error
// (exit code 4) before running anything, naming the arguments on lines such
// as "ERROR: not found: <id>" on standard error; the chunk is rerun without them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// pytest's exit code for a usage error, which is how it ends on a missing argument.
inline constexpr int kPytestUsageError = 4;

struct NotFound {
    // Node IDs and paths named by "not found: " and "found no collectors for ".
    std::vector<std::string> args;
    // Arguments named by "file or directory not found: ": pytest stops at the
    // first one, so the other missing files of a chunk are not named.
    std::vector<std::string> files;

    bool empty() const { return args.empty() && files.empty(); }
};

// Reads pytest's usage-error lines out of a chunk's output. A line is read
// without its "\r" and its terminal escapes (a coloured writer wraps the
// message in them); the argument is the rest of the line, untrimmed, as
// pytest got it.
NotFound parse_not_found(std::string_view output);

// The output before pytest's first usage-error line ("ERROR: ..."). pytest
// writes its usage errors after the count line, so where both share one
// stream (a warm worker's reply) the count line is the last one before them.
std::string_view before_usage_errors(std::string_view output);

// The file an argument names, as pytest reads it: the text before the first
// "::" of the part before the first "[".
std::string_view argument_file(std::string_view arg);

// The arguments of `chunk` that pytest could not find: every argument it
// named, every argument of a file it named as missing, and, once a file is
// missing, every argument whose file does not exist (pytest would name them
// one rerun at a time). `rest` gets the others, in order.
std::vector<std::string> split_not_found(const std::vector<std::string>& chunk, const NotFound& not_found,
                                         std::vector<std::string>& rest);

}  // namespace vorn
