#!/usr/bin/env bash
# Measures what the standalone's interface costs: its real main window (with the audio device section)
# on a virtual display of its own, idle and while guitar audio plays, each phase three times
# (bench/ui_heartbeat.cpp). Reports the medians of the message thread, the whole program and the X
# server, in percent of one core, against the goals (message thread under 5 % idle, under 15 % playing),
# and the machine's load before and after, since other work on it shifts the figures.
# The virtual display is started and stopped here by its process id.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TN_BUILD_DIR:-$root/build}

cmake --build "$build" -j3 --target bench_ui_heartbeat >/dev/null
home=$(mktemp -d)
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r display <"$fifo"
rm -f "$fifo"
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$home"' EXIT

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
HOME="$home" DISPLAY=":$display" TN_XSERVER_PID="$xvfb" JACK_NO_START_SERVER=1 \
  "$build/bench/bench_ui_heartbeat" >/dev/null 2>"$home/report.txt" || true
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
# The report's own lines, without what the framework and the controller say on the way.
grep -E '^(idle|playing|medians|  |frames|measurement failed)' "$home/report.txt" || cat "$home/report.txt"
grep -q '^medians' "$home/report.txt"
