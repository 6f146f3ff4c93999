// Replays the fuzz targets' seed inputs (fuzz/seeds/<target>/) and the inputs
// that once crashed or hung a target (inputs/<target>/ beside this file)
// through the targets' own code, checks included, in the normal build. One
// test per input, so a failure names it; a broken check aborts the test.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

extern "C" {
// Each entry point is a fuzz target's LLVMFuzzerTestOneInput, renamed by the #define in its
// target_ file. C linkage keeps the names unmangled, so these declarations match those
// definitions.
int vorn_fuzz_analyze_source(const std::uint8_t* data, std::size_t size);
int vorn_fuzz_glob(const std::uint8_t* data, std::size_t size);
int vorn_fuzz_ini_reader(const std::uint8_t* data, std::size_t size);
int vorn_fuzz_pytest_output(const std::uint8_t* data, std::size_t size);
int vorn_fuzz_python_parser(const std::uint8_t* data, std::size_t size);
int vorn_fuzz_selection_expr(const std::uint8_t* data, std::size_t size);
int vorn_fuzz_split_quoted(const std::uint8_t* data, std::size_t size);
int vorn_fuzz_toml_config(const std::uint8_t* data, std::size_t size);
int vorn_fuzz_warm_reply(const std::uint8_t* data, std::size_t size);
}

namespace {

using TargetFn = int (*)(const std::uint8_t*, std::size_t);

// One row of the replay table. The name must equal both the folder under fuzz/seeds and the middle
// of fuzz/fuzz_<name>.cpp, which the last test checks.
struct Target {
    const char* name;
    TargetFn run;
    // Seed folders under fuzz/seeds besides the target's own.
    std::vector<std::string> more_seeds;
};

// A function-local static, built once on the first call. Input::target points into this vector,
// and the last test compares those pointers with its elements, so the vector must not be copied or
// rebuilt.
const std::vector<Target>& targets() {
    static const std::vector<Target> all = {
        {"analyze_source", vorn_fuzz_analyze_source, {"python_parser"}},
        {"glob", vorn_fuzz_glob, {}},
        {"ini_reader", vorn_fuzz_ini_reader, {}},
        {"pytest_output", vorn_fuzz_pytest_output, {}},
        {"python_parser", vorn_fuzz_python_parser, {}},
        {"selection_expr", vorn_fuzz_selection_expr, {}},
        {"split_quoted", vorn_fuzz_split_quoted, {}},
        {"toml_config", vorn_fuzz_toml_config, {}},
        {"warm_reply", vorn_fuzz_warm_reply, {}},
    };
    return all;
}

struct Input {
    const Target* target;
    std::string path;
    std::string label;  // the test's name: target, folder kind and file name
};

// googletest finds this overload by argument-dependent lookup and uses it to print a parameter,
// for instance in a failure message.
void PrintTo(const Input& input, std::ostream* os) {
    std::string_view path = input.path;
    // sizeof on a string literal counts its closing NUL, so removing that many bytes removes the
    // source directory and the slash after it. With a source directory of /src,
    // /src/fuzz/seeds/glob/a becomes fuzz/seeds/glob/a.
    if (path.starts_with(VORN_SOURCE_DIR "/")) path.remove_prefix(sizeof VORN_SOURCE_DIR);
    *os << input.target->name << " on " << path;
}

// googletest test names allow only letters, digits and underscores, so every other byte becomes an
// underscore, including each byte of a multi-byte character: glob_seed_a-b.txt becomes
// glob_seed_a_b_txt.
std::string identifier(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out.push_back(word ? c : '_');
    }
    return out;
}

std::vector<Input> all_inputs() {
    const std::string source = VORN_SOURCE_DIR;
    std::vector<Input> inputs;
    const auto add_folder = [&inputs](const Target& target, const std::string& dir, const std::string& kind) {
        for (const std::string& name : vorn::test::list_dir(dir)) {
            const std::string stem = name.ends_with(".py") ? name.substr(0, name.size() - 3) : name;
            inputs.push_back({&target, dir + "/" + name, identifier(std::string(target.name) + "_" + kind + "_" + stem)});
        }
    };
    for (const Target& target : targets()) {
        add_folder(target, source + "/fuzz/seeds/" + target.name, "seed");
        // An extra seed folder's name stands as the kind, so analyze_source's run over the
        // python_parser seeds is labelled analyze_source_python_parser_ followed by the file's
        // stem.
        for (const std::string& more : target.more_seeds) add_folder(target, source + "/fuzz/seeds/" + more, more);
        add_folder(target, source + "/tests/unit/fuzz_regressions/inputs/" + target.name, "found");
    }
    return inputs;
}

class FuzzReplay : public testing::TestWithParam<Input> {};

TEST_P(FuzzReplay, PassesTheTargetsChecks) {
    const std::string data = vorn::test::read_file(GetParam().path);
    // Reading the string's char buffer through std::uint8_t pointers is allowed aliasing; any
    // return value other than 0 fails the test.
    EXPECT_EQ(GetParam().target->run(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzReplay, testing::ValuesIn(all_inputs()),
                         [](const testing::TestParamInfo<Input>& param_info) { return param_info.param.label; });

// A new target must be replayed too, and on something.
TEST(FuzzReplayTargets, EveryFuzzTargetIsReplayedOnSeeds) {
    const std::vector<Input> inputs = all_inputs();
    for (const std::string& file : vorn::test::list_dir(std::string(VORN_SOURCE_DIR) + "/fuzz")) {
        if (!file.starts_with("fuzz_") || !file.ends_with(".cpp")) continue;
        // Drops the five bytes of fuzz_ and the four of .cpp: fuzz_glob.cpp has 13 bytes, so
        // substr(5, 4) gives glob.
        const std::string name = file.substr(5, file.size() - 9);
        std::size_t seeds = 0;
        bool known = false;
        for (const Target& target : targets()) {
            if (target.name != name) continue;
            known = true;
            // Counts the inputs whose target is this very entry, with the bool adding 1 or 0. Own
            // seeds, extra seed folders and stored inputs all count.
            for (const Input& input : inputs) seeds += input.target == &target;
        }
        EXPECT_TRUE(known) << file << " has no entry in the replay table";
        EXPECT_GT(seeds, 0u) << file << " has no seeds under fuzz/seeds/" << name;
    }
}

}  // namespace
