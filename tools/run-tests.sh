#!/usr/bin/env bash
# Sets up, builds and runs every test. Starts a virtual display and a JACK server with the dummy
# driver for the tests that need them and stops both again by their process ids. The tests get that
# display wherever this is run, never the user's own (whose windows and window manager are not theirs):
# without Xvfb they get none, and the display tests skip. Arguments go to ctest, e.g. -R to run a part.
# TN_SANITIZE=address or TN_SANITIZE=thread builds with that sanitizer into build-address/ or
# build-thread/ (see tools/build.sh) and runs every test there; any sanitizer report fails its test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitize=${TN_SANITIZE:-}
build=${TN_BUILD_DIR:-$root/build${sanitize:+-$sanitize}}

bash "$root/tools/build.sh"
suppressions=$root/tools/sanitizers
case $sanitize in
  "")
    # Every parser of outside bytes is fuzzed for a short time first (tools/fuzz.sh runs them longer),
    # unless only a part of the suite is asked for. The fuzzers always run under AddressSanitizer and
    # UBSan, so the sanitizer runs skip them.
    [ $# -gt 0 ] || bash "$root/tools/fuzz.sh" "${TN_FUZZ_SECONDS:-20}"
    ;;
  address)
    # Each suppression file says what may go into it and why each entry is there.
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$suppressions/lsan.supp:print_suppressions=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    # The runtime's record of each thread's dynamic TLS (made by watching __tls_get_addr) can hold a
    # stale entry once a library with thread-local variables has been unloaded, as the plug-in tests
    # unload the plug-in: the leak checker's tracer then reads that entry as it scans at the process's
    # exit and crashes ("Tracer caught signal 11"). Without the record, leaks are still found from
    # stacks, registers, globals and static TLS.
    export ASAN_OPTIONS=${ASAN_OPTIONS:-intercept_tls_get_addr=0}
    ;;
  thread)
    export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$suppressions/tsan.supp:print_suppressions=0:second_deadlock_stack=1}
    ;;
esac

xvfb_pid=""
jack_pid=""
cleanup() {
  for pid in $jack_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY
if command -v Xvfb >/dev/null; then
  fifo=$(mktemp -u); mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r display <"$fifo"; rm -f "$fifo"
  export DISPLAY=":$display"
fi

# JACK: a dummy-driver server under a name of this run's own (48000 Hz, 256 frames), which the JACK
# tests find through TN_JACK_TEST_SERVER; no JACK client of the tests may start a server of its own.
# Its long client timeout lets a cycle that a busy test machine delays hold back a changed graph for up
# to 20 s.
# It may write files of up to 128 MB (its shared memory file takes 107 MB): a server that errs in a loop
# is stopped when its log reaches that, rather than fill the disk.
export JACK_NO_START_SERVER=1
if command -v jackd >/dev/null; then
  export TN_JACK_TEST_SERVER="tonverra-tests-$$"
  (
    ulimit -f $((128 * 1024)) -c 0
    exec jackd --no-realtime -t 20000 -n "$TN_JACK_TEST_SERVER" -d dummy -r 48000 -p 256 -C 2 -P 2
  ) >"$build/jackd-tests.log" 2>&1 &
  jack_pid=$!
fi

ctest --test-dir "$build" -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --output-on-failure --timeout 600 "$@"
