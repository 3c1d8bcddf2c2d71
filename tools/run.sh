#!/usr/bin/env bash
# Sets up, builds and starts the standalone program Tonverra. Arguments go to the program as they
# are. Without a display the program says so and ends with exit code 1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TN_BUILD_DIR:-$root/build${TN_SANITIZE:+-$TN_SANITIZE}}

bash "$root/tools/build.sh"
exec "$build/src/Tonverra" "$@"
