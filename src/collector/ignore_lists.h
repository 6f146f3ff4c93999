// What conftests' collect_ignore and collect_ignore_glob make of a walked
// test file, and where a conftest's pytest_ignore_collect hook takes over.
// pytest asks about every directory it enters below an argument and about
// the file itself (never about an argument), each time with the list of the
// nearest conftest at or above the asking directory that sets one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "collector/collect_context.h"

namespace vorn {

struct IgnoreAnswer {
    enum class Verdict : unsigned char { Collected, Ignored, PytestDecides };
    Verdict verdict = Verdict::Collected;
    // PytestDecides: the directory to hand pytest so that it asks its lists
    // about the file (the parent of the outermost path a list may name).
    std::string hand_dir;
};

// The answer of the conftests' lists for `module`, walked from the deepest of
// the context's argument roots at or above it (from "/" when none is).
IgnoreAnswer conftest_ignore(CollectContext& context, const ModuleInfo& module);

// The directory below which pytest's hooks decide what a walked file in
// `dir` yields: that of the outermost conftest up to rootdir with a
// pytest_ignore_collect hook or an ignore list that is not string literals,
// or rootdir when a plugin those conftests name, or one `-p` loads, has such
// a hook. None when no such hook applies.
std::optional<std::string> ignore_hook_directory(CollectContext& context, std::string_view dir);

}  // namespace vorn
