// The fuzz target fuzz/fuzz_warm_reply.cpp, compiled here under its own name so that
// the replay test can run its checks on stored inputs in the normal build.
#define LLVMFuzzerTestOneInput vorn_fuzz_warm_reply
#include "../../../fuzz/fuzz_warm_reply.cpp"
