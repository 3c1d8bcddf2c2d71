#!/usr/bin/env bash
# Sets up the machine, configures and builds every target into build/ (or $TN_BUILD_DIR).
# TN_SANITIZE=address (AddressSanitizer and UBSan) or TN_SANITIZE=thread (ThreadSanitizer) builds with
# that sanitizer into build-address/ or build-thread/ instead, so that no build overwrites another.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitize=${TN_SANITIZE:-}
build=${TN_BUILD_DIR:-$root/build${sanitize:+-$sanitize}}

bash "$root/tools/setup.sh"
. "$root/tools/compiler-cache.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTN_SANITIZE="$sanitize" >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
