// The fuzz target fuzz/fuzz_toml_config.cpp, compiled here under its own name so that
// the replay test can run its checks on stored inputs in the normal build.
#define LLVMFuzzerTestOneInput vorn_fuzz_toml_config
#include "../../../fuzz/fuzz_toml_config.cpp"
