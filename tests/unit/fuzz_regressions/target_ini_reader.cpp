// The fuzz target fuzz/fuzz_ini_reader.cpp, compiled here under its own name so that
// the replay test can run its checks on stored inputs in the normal build.
#define LLVMFuzzerTestOneInput vorn_fuzz_ini_reader
#include "../../../fuzz/fuzz_ini_reader.cpp"
