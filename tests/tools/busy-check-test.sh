#!/usr/bin/env bash
# A busy check that ends, or is interrupted, leaves no process of its copies behind: not even helpers that
# a test started in a session or a process group of its own. Started in the background from a script, as
# here, it still ends on SIGINT.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
failures=0
checks=()
# Whatever a failed case left behind is ended here: every process started from here names the scratch
# folder in its environment.
cleanup() {
  unset TN_TEST_PIDS TN_TEST_WAIT # not this script's own helpers
  for pid in "${checks[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  grep -lz -- "^TN_TEST_PIDS=$work/" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 |
    while read -r pid; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The check writes its logs beside itself: a copy of it in the scratch folder keeps a real run's logs.
mkdir -p "$work/tools"
cp "$root/tools/busy-check.sh" "$work/tools/"

# A test program that starts a sleep in a session of its own and a busy loop in a process group of its
# own, which write their ids down, and then ends or waits. It ends only once both ids are written: on a busy
# machine a helper may not have run its first command yet as the program ends, and the check then ends it
# before it could.
cat >"$work/program" <<'PROGRAM'
#!/usr/bin/env bash
started=$(mktemp)
setsid bash -c 'echo $$ >>"$TN_TEST_PIDS"; echo >>"$0"; exec sleep 600' "$started" </dev/null >/dev/null 2>&1 &
set -m
bash -c 'echo $$ >>"$TN_TEST_PIDS"; echo >>"$0"; while :; do :; done' "$started" </dev/null >/dev/null 2>&1 &
set +m
until [ "$(wc -l <"$started")" -ge 2 ]; do sleep 0.1; done
[ "$TN_TEST_WAIT" = 1 ] && sleep 600
exit 0
PROGRAM
chmod +x "$work/program"

alive() { # a process that runs (one that has ended but is not reaped yet does not)
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
  [ -n "$state" ] && [ "$state" != Z ]
}

# until <seconds> <command...>: true once the command is, false after the seconds. The bounds below only end a
# check that went wrong: each wait ends with what it waits for.
until_true() {
  local end=$((SECONDS + $1))
  shift
  while ! "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.2
  done
}

helpers_written() { [ "$(wc -l <"$1" 2>/dev/null || echo 0)" -ge 4 ]; }
# The copies' helpers are written, or the check has ended without them.
helpers_written_or_ended() { helpers_written "$1" || ! kill -0 "$2" 2>/dev/null; }
none_alive() {
  local pid
  while read -r pid; do alive "$pid" && return 1; done <"$1"
  return 0
}

copies=2
for ending in ended INT TERM; do
  pids=$work/$ending.pids
  : >"$pids"
  export TN_TEST_PIDS=$pids TN_TEST_WAIT=$([ "$ending" = ended ] && echo 0 || echo 1)
  bash "$work/tools/busy-check.sh" -c "$copies" -r 1 -l 0 "$work/program" >"$work/$ending.out" 2>&1 &
  check=$!
  checks+=("$check")
  # An ended copy has written its helpers' ids; a waiting one writes them before it waits.
  until_true 300 helpers_written_or_ended "$pids" "$check"
  if ! helpers_written "$pids"; then
    echo "$ending: the copies did not start their helpers"; cat "$work/$ending.out"
    failures=$((failures + 1))
    continue
  fi
  [ "$ending" = ended ] || kill -"$ending" "$check"
  if ! until_true 30 eval '! kill -0 '"$check"' 2>/dev/null'; then
    echo "$ending: the check did not end"
    failures=$((failures + 1))
    kill -KILL "$check" 2>/dev/null
  fi
  wait "$check" 2>/dev/null
  if ! none_alive "$pids"; then
    echo "$ending: processes of the copies were left running:"
    while read -r pid; do alive "$pid" && ps -o pid=,pgid=,sid=,args= -p "$pid"; done <"$pids"
    failures=$((failures + 1))
  fi
done

[ "$failures" -eq 0 ] && echo "busy-check-test: all cases passed"
exit $((failures > 0))
