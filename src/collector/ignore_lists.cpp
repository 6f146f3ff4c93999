// Conftest ignore lists as pytest's own pytest_ignore_collect reads them: a
// list entry is joined to its conftest's directory and must equal the path
// asked about (collect_ignore) or match it as fnmatch does
// (collect_ignore_glob), and only the nearest conftest that sets the list is
// read. What vorn cannot be sure of (a list set or extended under a condition
// it cannot decide) leaves the file to pytest.
#include "collector/ignore_lists.h"

#include <algorithm>
#include <vector>

#include "collector/module_resolution.h"
#include "platform/glob.h"
#include "platform/paths.h"

namespace vorn {

namespace {

enum class Match : unsigned char { No, Maybe, Surely };

Match stronger(Match a, Match b) { return static_cast<unsigned char>(a) > static_cast<unsigned char>(b) ? a : b; }

// Whether an entry of the conftest in `dir` names `path`. An entry that climbs
// with ".." might after pytest's normalisation: only pytest can say.
Match entry_names(std::string_view dir, std::string_view entry, std::string_view path) {
    const std::vector<std::string_view> parts = platform::path_components(entry);
    if (std::find(parts.begin(), parts.end(), std::string_view("..")) != parts.end()) return Match::Maybe;
    return platform::path_equal(platform::path_join(dir, entry), path) ? Match::Surely : Match::No;
}

Match pattern_matches(std::string_view dir, std::string_view pattern, std::string_view path) {
    Expected<platform::Glob> glob = platform::compile_glob(platform::path_absolute(dir, pattern));
    // A pattern pytest's fnmatch reads and vorn's glob does not: pytest's call.
    if (!glob) return Match::Maybe;
    return platform::glob_is_match(glob.value(), path) ? Match::Surely : Match::No;
}

// What one kind of list makes of `path`, with `chain` the conftests at or
// above its directory, nearest first. A list set under a condition lets the
// next one out count, but no longer surely.
template <typename Matcher>
Match list_names(const std::vector<SharedModule>& chain, IgnoreList ModuleInfo::*list, std::string_view path,
                 Matcher matches) {
    Match found = Match::No;
    bool sure = true;
    for (const SharedModule& conftest : chain) {
        const IgnoreList& ignore = (*conftest).*list;
        if (ignore.set == StaticTruth::False) continue;
        for (const std::string& entry : ignore.entries) {
            const Match m = matches(conftest->dir, entry, path);
            found = stronger(found, sure ? m : std::min(m, Match::Maybe));
        }
        for (const std::string& entry : ignore.maybe) found = stronger(found, std::min(matches(conftest->dir, entry, path), Match::Maybe));
        if (found == Match::Surely || ignore.set == StaticTruth::True) break;
        sure = false;
    }
    return found;
}

}  // namespace

IgnoreAnswer conftest_ignore(CollectContext& context, const ModuleInfo& module) {
    IgnoreAnswer answer;
    const std::vector<SharedModule> chain = conftest_chain(context, module.dir);
    const bool any_list = std::any_of(chain.begin(), chain.end(), [](const SharedModule& conftest) {
        return conftest->collect_ignore.set != StaticTruth::False || conftest->collect_ignore_glob.set != StaticTruth::False;
    });
    if (!any_list) return answer;
    // The argument pytest's walk reached the file from; "/" when none holds it.
    const std::string_view root =
        platform::deepest_dir_holding(context.argument_roots, module.path).value_or(std::string_view("/"));
    std::vector<SharedModule> asked;  // the conftests pytest reads for one path
    // From the file up to the directory just below the root.
    for (std::optional<std::string_view> at = std::string_view(module.path); at && !platform::path_is_below(root, *at);
         at = platform::path_parent(*at)) {
        const std::optional<std::string_view> parent = platform::path_parent(*at);
        if (!parent) break;
        asked.clear();
        for (const SharedModule& conftest : chain) {
            if (platform::path_is_below(*parent, conftest->dir)) asked.push_back(conftest);
        }
        const Match m = stronger(list_names(asked, &ModuleInfo::collect_ignore, *at, entry_names),
                                 list_names(asked, &ModuleInfo::collect_ignore_glob, *at, pattern_matches));
        if (m == Match::Surely) return IgnoreAnswer{IgnoreAnswer::Verdict::Ignored, {}};
        if (m == Match::Maybe) answer = IgnoreAnswer{IgnoreAnswer::Verdict::PytestDecides, std::string(*parent)};
    }
    return answer;
}

std::optional<std::string> ignore_hook_directory(CollectContext& context, std::string_view dir) {
    // A plugin loaded by -p hooks into every directory.
    for (const SharedModule& plugin : option_plugins(context)) {
        if (plugin->ignore_hook) return context.settings.rootdir;
    }
    std::optional<std::string> outermost;
    for (const SharedModule& conftest : conftest_chain(context, dir)) {
        if (conftest->ignore_hook) outermost = conftest->dir;
        for (const std::string& plugin : conftest->pytest_plugins) {
            const SharedModule found = resolve_module(context, ModuleRef::absolute(plugin), dir);
            if (found && found->ignore_hook) return context.settings.rootdir;
        }
    }
    return outermost;
}

}  // namespace vorn
