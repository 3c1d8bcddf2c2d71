#!/usr/bin/env bash
# Sets up, builds and starts Tonverra.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TN_BUILD_DIR:-$root/build}

bash "$root/tools/build.sh"
if [ -x "$build/src/Tonverra" ]; then
  exec "$build/src/Tonverra" "$@"
fi
echo "Built into $build. The standalone program is not part of this build yet."
