// pytest's testpaths setting: what its entries name. pytest reads it only
// when it is run from rootdir with no path argument, and expands each entry
// as Python's glob.glob(entry, recursive=True) does, so "pkgs/*/tests" names
// every package's tests directory and an entry that matches nothing names
// nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// Each entry's matches in sorted order, the entries in order, each joined to
// `rootdir` (the directory pytest expands them in).
std::vector<std::string> expand_testpaths(const std::vector<std::string>& testpaths, const std::string& rootdir);

// glob.glob(pattern, root_dir=dir, recursive=True) of Python 3.11: the paths
// that exist and match, written as glob writes them (relative to `dir` for a
// relative pattern), in the order of the directory listings. Wildcards work
// within one component, by fnmatch's rules; "*", "?" and "**" never match a
// name that starts with "." unless the pattern's component does; "**" alone
// as a component matches any depth of directories, none included.
std::vector<std::string> python_glob(std::string_view pattern, const std::string& dir);

}  // namespace vorn
