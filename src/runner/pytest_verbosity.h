// What keeps a chunk's count line. vorn reads every chunk's counts from
// pytest's closing count line, which pytest leaves out below -q (verbosity
// -1). Its own "-q" comes after the project's addopts and PYTEST_ADDOPTS, so
// "addopts = -q" there gives -qq and no count line; the arguments after "--"
// can lower it too. When the options, read in pytest's own order, end below
// -1, one "--verbosity=-1" after the user's arguments restores the count
// line. A verbosity of -1 or more is left alone: the report of a failed chunk
// is shown as the user asked for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The texts after "--" as every chunk's pytest gets them: `pytest_args`, and
// "--verbosity=-1" after them (before a "--" among them) when the project's
// addopts, then PYTEST_ADDOPTS, then vorn's own "-q", then `pytest_args`
// leave pytest below -1.
std::vector<std::string> pytest_args_with_count_line(const std::vector<std::string>& addopts,
                                                     std::string_view env_addopts,
                                                     const std::vector<std::string>& pytest_args);

}  // namespace vorn
