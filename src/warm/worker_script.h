// The Python program that a warm worker runs (`python -c <script>`): it
// imports pytest once, then for every JSON request line on standard input
// runs pytest.main in-process and answers with one JSON line on standard
// output. Between chunks it drops the modules whose files changed on disk or
// are named in the request's purge list, so reruns see fresh code.
#pragma once

#include <string_view>

namespace vorn {

extern const std::string_view warm_worker_script;

}  // namespace vorn
