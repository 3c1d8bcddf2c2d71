#!/usr/bin/env bash
# Sets up, builds and runs every test. Starts a virtual display and a JACK server with the dummy
# driver for the tests that need them and stops both again by their process ids.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TN_BUILD_DIR:-$root/build}

bash "$root/tools/build.sh"
# Every parser of outside bytes is fuzzed for a short time first (tools/fuzz.sh runs them longer).
bash "$root/tools/fuzz.sh" "${TN_FUZZ_SECONDS:-20}"

xvfb_pid=""
jack_pid=""
cleanup() {
  for pid in $jack_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  fifo=$(mktemp -u); mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r display <"$fifo"; rm -f "$fifo"
  export DISPLAY=":$display"
fi

# JACK: a dummy-driver server under a name of this run's own (48000 Hz, 256 frames), which the JACK
# tests find through TN_JACK_TEST_SERVER; no JACK client of the tests may start a server of its own.
# Its long client timeout keeps a client that a busy test machine delays from being thrown out.
export JACK_NO_START_SERVER=1
if command -v jackd >/dev/null; then
  export TN_JACK_TEST_SERVER="tonverra-tests-$$"
  jackd --no-realtime -t 20000 -n "$TN_JACK_TEST_SERVER" -d dummy -r 48000 -p 256 -C 2 -P 2 \
    >"$build/jackd-tests.log" 2>&1 &
  jack_pid=$!
fi

ctest --test-dir "$build" -j "$(nproc)" --output-on-failure --timeout 600
