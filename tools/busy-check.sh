#!/usr/bin/env bash
# Runs copies of test programs at once on a machine with every core kept busy, round after round, as CI's
# shared machine runs them, and names each test that failed in any copy. A test that depends on timing
# must pass here: it waits for what it checks, never for a number of blocks or a fixed time.
#
#   tools/busy-check.sh [-c copies] [-r rounds] [-f gtest-filter] [-l busy-loops] program...
#
# Defaults: 16 copies, 3 rounds, every test, one busy loop per core. Each copy gets a home, a temporary
# folder and a virtual display of its own, so the display suites run in parallel too (CI runs them one at
# a time on one display). Logs stay in build/artefacts/busy-check/; the exit status is 1 when any failed.
# Example: tools/busy-check.sh -c 16 -f '-*Display.*' build/tests/tests_plugin build/tests/tests_hosting
set -uo pipefail
# A shell started in the background from a script ignores SIGINT and can never trap it: the check starts
# itself again with the default handling, so that an interrupt ends it, and its copies, wherever it runs.
if [ -z "${TN_BUSY_CHECK_SIGNALS_RESET:-}" ]; then
  TN_BUSY_CHECK_SIGNALS_RESET=1 exec env --default-signal=INT,TERM,HUP bash "$0" "$@"
fi
unset TN_BUSY_CHECK_SIGNALS_RESET
root=$(cd "$(dirname "$0")/.." && pwd)
copies=16
rounds=3
filter='*'
loops=$(nproc)
while getopts "c:r:f:l:" option; do
  case $option in
    c) copies=$OPTARG ;;
    r) rounds=$OPTARG ;;
    f) filter=$OPTARG ;;
    l) loops=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { sed -n '5p' "$0"; exit 2; }

logs=$root/build/artefacts/busy-check
rm -rf "$logs"; mkdir -p "$logs"
# Each background job leads a process group of its own, so that a copy ends with everything it started.
set -m
busy=()
displays=()
copy_groups=()
places=()
# Every process a copy starts carries this run's mark in its environment, also one that a test started in
# a process group or session of its own, or whose parent has ended: the copies' processes are found by it.
mark=$$.$(date +%s%N)
copy_processes() {
  grep -lzx -- "TN_BUSY_CHECK_MARK=$mark" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3
}
# Ends what is left of the copies: SIGTERM first, and SIGKILL after five seconds to what has not ended
# (again, for what is started meanwhile).
end_copies() {
  for group in "${copy_groups[@]}"; do
    kill -TERM -- "-$group" 2>/dev/null || true
  done
  for pid in $(copy_processes); do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for _ in $(seq 50); do
    running=0
    for group in "${copy_groups[@]}"; do
      kill -0 -- "-$group" 2>/dev/null && running=1
    done
    [ -n "$(copy_processes)" ] && running=1
    [ "$running" = 0 ] && break
    sleep 0.1
  done
  for group in "${copy_groups[@]}"; do
    kill -KILL -- "-$group" 2>/dev/null || true
  done
  for _ in $(seq 20); do
    left=$(copy_processes)
    [ -z "$left" ] && break
    kill -KILL $left 2>/dev/null || true
    sleep 0.1
  done
}
# An interrupted or ended check leaves no process of its copies: left running without their displays,
# they would log false failures, or keep a core busy for good.
cleanup() {
  trap - EXIT INT TERM HUP
  disown -a # no notice for each job that is ended here
  end_copies
  for pid in "${busy[@]}" "${displays[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  rm -rf "${places[@]}"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

for _ in $(seq "$loops"); do
  sh -c 'while :; do :; done' &
  busy+=($!)
done

# One virtual display per copy, started once for all rounds.
display_numbers=()
for copy in $(seq "$copies"); do
  fifo=$(mktemp -u); mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  displays+=($!)
  read -r number <"$fifo"; rm -f "$fifo"
  display_numbers+=("$number")
done

# JACK allows only a few servers on a machine, other developers' and CI's included: the copies' JACK
# tests take turns at starting theirs (tests/support/JackTestServer.h).
export TN_JACK_TEST_LOCK=$logs/jack-server.lock

for round in $(seq "$rounds"); do
  for program in "$@"; do
    name=$(basename "$program")
    copy_groups=()
    places=()
    for copy in $(seq "$copies"); do
      place=$(mktemp -d)
      places+=("$place")
      mkdir -p "$place/home" "$place/tmp"
      # In the foreground of its copy's group, the program stays in that group; it reads nothing.
      (
        export HOME=$place/home TMPDIR=$place/tmp DISPLAY=":${display_numbers[$((copy - 1))]}"
        export TN_BUSY_CHECK_MARK=$mark
        unset TN_JACK_TEST_SERVER
        timeout --foreground 1800 "$program" --gtest_filter="$filter" </dev/null \
          >"$logs/$name.$round.$copy.log" 2>&1
        echo $? >"$logs/$name.$round.$copy.status"
        rm -rf "$place"
      ) &
      copy_groups+=($!)
    done
    wait "${copy_groups[@]}"
    # Ended and reaped: their ids may be another's by now. What their tests left running goes now.
    copy_groups=()
    end_copies
    places=()
    failed=$(grep -l -v '^0$' "$logs/$name.$round".*.status 2>/dev/null | wc -l)
    echo "round $round, $name: $failed of $copies copies failed"
  done
done

echo "Tests that failed (failures, test):"
cat "$logs"/*.log | sed -n 's/^\[  FAILED  \] \([^ ,]*\).* ([0-9]* ms)$/\1/p' |
  sort | uniq -c | sort -rn
# A copy that crashed or hung names no failed test: its status says so.
grep -L '^0$' "$logs"/*.status 2>/dev/null | sed 's/\.status$/.log/' | while read -r log; do
  grep -q '^\[  FAILED  \]' "$log" || echo "  no test named, see $log"
done
! grep -q -v '^0$' "$logs"/*.status
