#!/usr/bin/env bash
# Sets the machine up, builds vorn and runs the tests of the bundled example
# project with it (set VORN_PYTHON to use another interpreter with pytest).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/setup.sh"
dir=$("$here/scripts/build.sh" | tail -n 1)
cd "$here/examples/demo"
# Debian's interpreter carries pytest; PATH's python3 may not.
python=${VORN_PYTHON:-/usr/bin/python3}
"$dir/vorn" run --python "$python"
