// What pytest's -k matches a test against (its keyword matcher): the names
// of the nodes from the module down to the test, the names of the marks the
// test carries and the attributes set on its function. Each -k word is a
// case-insensitive substring test against each of these names on its own,
// never against a joined text: "api.py::testuser" matches nothing.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "params/text_map.h"

namespace vorn {

// Test name without its parametrization -> its keywords besides its node
// names, lower-cased.
using TestKeywordMap = TextMap<std::vector<std::string>>;

// The names of a test file's nodes, lower-cased. pytest names a module in a
// package (a directory with an "__init__.py") by its file name, under a
// package node named by that directory's own name, `package`; any other
// module (`package` empty) by its path from rootdir, `path` as CollectedFile
// has it (one outside rootdir: by its file name). The packages above are no
// nodes of the test's chain.
std::vector<std::string> module_keywords(std::string_view path, std::string_view package);

// Notes the keywords of a test under its name without the parametrization:
// the names of its marks; "pytestmark" when a mark decorates the function
// itself (the decorator keeps its marks in that attribute of the function);
// and the attributes the module sets on the function. A test with none of
// them is not noted.
void note_test_keywords(TestKeywordMap& sink, std::string test_name, const std::unordered_set<std::string>& marks,
                        bool decorated_by_mark, const std::vector<std::string>* attributes);

// The test name up to its parametrization: "T::t" for "T::t[1-x]".
std::string_view without_parametrization(std::string_view test_name);

// The names of the test's own nodes, lower-cased, appended to `out`: each
// class of its name, then the function with its parametrization. They are
// views into `buffer`, whose contents are replaced; `scratch` is a buffer of
// the caller's too, so that a loop over tests allocates once.
void append_test_node_names(std::string_view test_name, std::string& buffer, std::string& scratch,
                            std::vector<std::string_view>& out);

}  // namespace vorn
