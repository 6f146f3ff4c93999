#!/usr/bin/env bash
# Installs everything vorn needs to build and test on a fresh Debian 12 machine.
# Idempotent: packages already present are not fetched again, so a second run
# takes a second or two. Run as root (or through sudo).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  g++ cmake make ninja-build pkg-config clang libclang-rt-14-dev
  libcli11-dev libtomlplusplus-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3 python3-pytest python3-coverage python3-pytest-xdist
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# The parser's conformance tests run CPython compiled to WebAssembly under
# Node.js; the machine's nodejs build ships npm itself, so ask only for node.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The parser's conformance reference, CPython 3.14 for WebAssembly, lives in the
# git-ignored .cache/pyodide of this checkout (tests/conformance looks there).
pyodide_version=314.0.8
pyodide_dir="$here/.cache/pyodide"
if ! grep -qs "\"version\": \"$pyodide_version\"" "$pyodide_dir/node_modules/pyodide/package.json"; then
  echo "setup: installing pyodide $pyodide_version"
  mkdir -p "$pyodide_dir"
  npm install --prefix "$pyodide_dir" --no-save --no-package-lock --no-audit --no-fund --loglevel=error \
    "pyodide@$pyodide_version"
fi
