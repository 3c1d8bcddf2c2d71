#!/usr/bin/env bash
# Sets up, builds and runs every test. Starts a virtual display for the tests that
# need one and stops it again by its process id.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TN_BUILD_DIR:-$root/build}

bash "$root/tools/build.sh"
# The song-file reader takes untrusted bytes: fuzz it for a bounded time first.
bash "$root/tools/fuzz-songfile.sh" "${TN_FUZZ_SECONDS:-30}"
bash "$root/tools/fuzz-sfzplayer.sh" "${TN_FUZZ_SECONDS:-30}" # SFZ files come from outside as well

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  fifo=$(mktemp -u); mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r display <"$fifo"; rm -f "$fifo"
  export DISPLAY=":$display"
fi

ctest --test-dir "$build" -j "$(nproc)" --output-on-failure --timeout 600
