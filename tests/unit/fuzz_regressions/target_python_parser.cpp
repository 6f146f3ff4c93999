// The fuzz target fuzz/fuzz_python_parser.cpp, compiled here under its own name so that
// the replay test can run its checks on stored inputs in the normal build.
#define LLVMFuzzerTestOneInput vorn_fuzz_python_parser
#include "../../../fuzz/fuzz_python_parser.cpp"
