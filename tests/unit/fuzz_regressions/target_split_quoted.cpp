// The fuzz target fuzz/fuzz_split_quoted.cpp, compiled here under its own name so that
// the replay test can run its checks on stored inputs in the normal build.
#define LLVMFuzzerTestOneInput vorn_fuzz_split_quoted
#include "../../../fuzz/fuzz_split_quoted.cpp"
