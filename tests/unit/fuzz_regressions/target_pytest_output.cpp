// The fuzz target fuzz/fuzz_pytest_output.cpp, compiled here under its own name so that
// the replay test can run its checks on stored inputs in the normal build.
#define LLVMFuzzerTestOneInput vorn_fuzz_pytest_output
#include "../../../fuzz/fuzz_pytest_output.cpp"
