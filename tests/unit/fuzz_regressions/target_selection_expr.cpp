// The fuzz target fuzz/fuzz_selection_expr.cpp, compiled here under its own name so that
// the replay test can run its checks on stored inputs in the normal build.
#define LLVMFuzzerTestOneInput vorn_fuzz_selection_expr
#include "../../../fuzz/fuzz_selection_expr.cpp"
