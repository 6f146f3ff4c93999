// Reading the verbosity options as pytest's argument parser does. Only the
// options that change the verbosity need reading exactly; every other option
// matters only in how many texts it takes, so that its value is never taken
// for a verbosity flag.
#include "runner/pytest_verbosity.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "config/ini_reader.h"

namespace vorn {

namespace {

// pytest's own short flags (-v and -q aside), and its short options that take
// a value, pytest-xdist's -n among them.
constexpr std::string_view kShortFlags = "hlsxV";
constexpr std::string_view kShortWithValue = "ckmnoprW";

// The verbosity text of "--verbosity", as int() reads it; none when pytest
// would refuse it (and so end with a usage error whatever vorn adds).
std::optional<int> verbosity_value(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.starts_with('+')) text.remove_prefix(1);
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

int pytest_verbosity(std::span<const std::string> options, int start) {
    // Kept far from the ends of int, so that no count of flags can overflow it.
    constexpr int kLimit = 1 << 20;
    int verbosity = std::clamp(start, -kLimit, kLimit);
    auto step = [&](int by) { verbosity = std::clamp(verbosity + by, -kLimit, kLimit); };
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string_view option = options[i];
        if (option == "--") break;
        if (option == "--verbose") {
            step(1);
        } else if (option == "--quiet") {
            step(-1);
        } else if (option.starts_with("--verbosity=")) {
            if (auto value = verbosity_value(option.substr(12))) verbosity = std::clamp(*value, -kLimit, kLimit);
        } else if (option == "--verbosity") {
            if (i + 1 < options.size()) {
                if (auto value = verbosity_value(options[++i])) verbosity = std::clamp(*value, -kLimit, kLimit);
            }
        } else if (option.size() > 1 && option[0] == '-' && option[1] != '-') {
            for (std::size_t at = 1; at < option.size(); ++at) {
                const char letter = option[at];
                if (letter == 'v') {
                    step(1);
                } else if (letter == 'q') {
                    step(-1);
                } else if (kShortWithValue.find(letter) != std::string_view::npos) {
                    // The rest of the group is the value; without a rest, the next text is.
                    if (at + 1 == option.size()) ++i;
                    break;
                } else if (kShortFlags.find(letter) == std::string_view::npos) {
                    break;  // an option vorn does not know: the rest may be its value
                }
            }
        }
    }
    return verbosity;
}

std::vector<std::string> pytest_args_with_count_line(const std::vector<std::string>& addopts,
                                                     std::string_view env_addopts,
                                                     const std::vector<std::string>& pytest_args) {
    std::vector<std::string> options = addopts;
    const std::vector<std::string> from_env = split_quoted(env_addopts);
    options.insert(options.end(), from_env.begin(), from_env.end());
    // What comes after "--" in the project's options is a path, and so is
    // everything after it on the command line.
    const bool paths_follow = std::find(options.begin(), options.end(), "--") != options.end();
    options.push_back("-q");
    options.insert(options.end(), pytest_args.begin(), pytest_args.end());

    std::vector<std::string> args = pytest_args;
    if (paths_follow || pytest_verbosity(options) >= -1) return args;
    auto end_of_options = std::find(args.begin(), args.end(), "--");
    args.insert(end_of_options, "--verbosity=-1");
    return args;
}

}  // namespace vorn
