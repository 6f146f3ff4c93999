#!/usr/bin/env bash
# Sets the machine up, builds vorn and runs every test. Usage:
#   scripts/test.sh            release build, every test except the long corpus runs
#   scripts/test.sh --asan     the same under AddressSanitizer + UndefinedBehaviorSanitizer
#   scripts/test.sh --tsan     the threaded tests under ThreadSanitizer
# Extra arguments after the mode go to ctest (for example -L corpus).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/setup.sh"
mode=()
case "${1:-}" in
  --asan|--tsan) mode=("$1"); shift ;;
esac
dir=$("$here/scripts/build.sh" "${mode[@]}" | tail -n 1)
ctest_args=(--output-on-failure -j "$(nproc)")
if [ $# -eq 0 ]; then
  ctest_args+=(-LE corpus)
  if [ "${mode[*]:-}" = "--tsan" ]; then ctest_args+=(-L threads); fi
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
cd "$dir" && ctest "${ctest_args[@]}" "$@"
