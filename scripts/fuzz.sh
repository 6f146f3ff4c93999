#!/usr/bin/env bash
# Builds the libFuzzer targets (build-fuzz, clang, ASan+UBSan) when needed and
# runs each for a set time, seeded from fuzz/seeds/<target>/. The parser and
# module analysis also start from the Python sources of the installed
# interpreters' standard libraries (/usr/lib/python3.*, pyenv's versions),
# read where they are installed.
#
# Usage: scripts/fuzz.sh [--jobs N] [seconds-per-target] [target...]
#   seconds-per-target  default 60
#   target              fuzz_glob or glob; default every fuzz/fuzz_*.cpp
#   --jobs N            run N targets at once, each in one process (default 1)
#
# Everything a run writes stays under build-fuzz: the inputs libFuzzer adds
# (fuzz-corpus/<target>/, kept for the next run), crash, timeout and leak
# inputs (fuzz-artifacts/<target>/), the logs (fuzz-logs/<target>.log) and the
# list of standard library sources (fuzz-stdlib-seeds.txt).
# Ends with executions per target; exits 1 when any target found something.
# A found input is replayed with `build-fuzz/fuzz/<target> <file>`; once fixed,
# it belongs in tests/unit/fuzz_regressions/inputs/<target>/.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$here/build-fuzz"

jobs=1
if [ "${1:-}" = "--jobs" ]; then
  jobs=$2
  shift 2
fi
seconds=60
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi

"$here/scripts/build.sh" --fuzz >/dev/null

targets=()
if [ $# -eq 0 ]; then
  for src in "$here"/fuzz/fuzz_*.cpp; do
    name=$(basename "$src" .cpp)
    targets+=("${name#fuzz_}")
  done
else
  for name in "$@"; do targets+=("${name#fuzz_}"); done
fi
for name in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/fuzz_$name" ]; then
    echo "fuzz.sh: no fuzz target fuzz_$name" >&2
    exit 2
  fi
done

# The size caps of the targets themselves; longer inputs are wasted runs.
max_len() {
  case "$1" in
    glob) echo 4096 ;;
    selection_expr) echo 8192 ;;
    ini_reader|split_quoted|toml_config) echo 16384 ;;
    *) echo 65536 ;;
  esac
}

# Seed folders: the target's own, and the parser's sources for module analysis too.
seed_dirs() {
  local dirs=()
  [ -d "$here/fuzz/seeds/$1" ] && dirs+=("$here/fuzz/seeds/$1")
  [ "$1" = analyze_source ] && dirs+=("$here/fuzz/seeds/python_parser")
  echo "${dirs[@]}"
}

# The standard libraries' .py files as one comma-separated list, each content
# once (the versions share most files): no installed packages, byte code or
# data files, and no path libFuzzer's list syntax or md5sum would mangle.
# Files over 16 KiB stay out: every seed is run once before fuzzing starts, on
# the target's clock, and small inputs make for fast mutations later. They go
# in through -seed_inputs, so libFuzzer only reads them: what it finds goes
# into the first corpus folder, under build-fuzz.
stdlib_list="$build/fuzz-stdlib-seeds.txt"
list_stdlib_sources() {
  local libs=() lib
  for lib in /usr/lib/python3.[0-9]* "${PYENV_ROOT:-$HOME/.pyenv}"/versions/*/lib/python3.*; do
    [ -d "$lib" ] && libs+=("$lib")
  done
  [ ${#libs[@]} -gt 0 ] || return 0
  find "${libs[@]}" \( -name site-packages -o -name dist-packages -o -name __pycache__ \) -prune \
      -o -type f -name '*.py' -size -16385c ! -path '*,*' ! -path '*\\*' ! -path $'*\n*' -print0 |
    xargs -0 -r md5sum | awk '!seen[$1]++ { print substr($0, 35) }' | paste -sd, -
}

takes_stdlib() { [ "$1" = python_parser ] || [ "$1" = analyze_source ]; }

run_one() {
  local name=$1
  local corpus="$build/fuzz-corpus/$name" artifacts="$build/fuzz-artifacts/$name"
  local more=()
  if takes_stdlib "$name" && [ -s "$stdlib_list" ]; then more=(-seed_inputs=@"$stdlib_list"); fi
  mkdir -p "$corpus" "$artifacts" "$build/fuzz-logs"
  # shellcheck disable=SC2046
  (cd "$artifacts" && "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len="$(max_len "$name")" \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" "${more[@]}" \
      "$corpus" $(seed_dirs "$name")) >"$build/fuzz-logs/$name.log" 2>&1 || true
}

rm -f "$stdlib_list"
for name in "${targets[@]}"; do
  if takes_stdlib "$name"; then
    # A library that cannot be read whole still gives what it can.
    list_stdlib_sources >"$stdlib_list" 2>/dev/null || true
    break
  fi
done
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
running=0
for name in "${targets[@]}"; do
  rm -f "$build/fuzz-logs/$name.log"
  echo "fuzzing $name for ${seconds}s"
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
printf '%-16s %12s %8s %9s  %s\n' target executions exec/s slowest/s result
for name in "${targets[@]}"; do
  log="$build/fuzz-logs/$name.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  slowest=$(sed -n 's/^stat::slowest_unit_time_sec: *//p' "$log" | tail -n 1)
  found=$(sed -n "s/.*Test unit written to //p" "$log" | tail -n 1)
  result=ok
  if [ -n "$found" ]; then
    result="FOUND $found"
    status=1
  elif ! grep -q '^Done [0-9]* runs' "$log"; then
    result="did not finish, see $log"
    status=1
  fi
  printf '%-16s %12s %8s %9s  %s\n' "$name" "${execs:-?}" "${rate:-?}" "${slowest:-?}" "$result"
done
exit "$status"
