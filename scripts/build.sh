#!/usr/bin/env bash
# Configures and builds vorn. Usage: scripts/build.sh [--asan|--tsan|--fuzz] [extra cmake args]
# Build folders: build (release with debug info), build-asan, build-tsan, build-fuzz.
# VORN_JOBS caps the parallel compile jobs (default: one per CPU).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir="$here/build"
flags=(-DVORN_DEVELOPER=ON)
case "${1:-}" in
  --asan) dir="$here/build-asan"; flags+=(-DVORN_ASAN=ON -DCMAKE_BUILD_TYPE=Debug -DVORN_BENCH=OFF); shift ;;
  --tsan) dir="$here/build-tsan"; flags+=(-DVORN_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_BENCH=OFF); shift ;;
  --fuzz) dir="$here/build-fuzz"; flags+=(-DVORN_FUZZ=ON -DVORN_TESTS=OFF -DVORN_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
                                          -DCMAKE_CXX_COMPILER=clang++); shift ;;
esac
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$dir" "${generator[@]}" "${flags[@]}" "$@" >/dev/null
fi
cmake --build "$dir" -j "${VORN_JOBS:-$(nproc)}"
echo "$dir"
