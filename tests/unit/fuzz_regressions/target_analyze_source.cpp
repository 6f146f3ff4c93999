// The fuzz target fuzz/fuzz_analyze_source.cpp, compiled here under its own name so that
// the replay test can run its checks on stored inputs in the normal build.
#define LLVMFuzzerTestOneInput vorn_fuzz_analyze_source
#include "../../../fuzz/fuzz_analyze_source.cpp"
