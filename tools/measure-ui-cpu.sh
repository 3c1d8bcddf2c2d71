#!/usr/bin/env bash
# Measures the message thread's CPU use with the main window open, idle and while guitar audio plays
# (bench/ui_heartbeat.cpp), on a virtual display of its own started and stopped here by its process id.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TN_BUILD_DIR:-$root/build}

cmake --build "$build" -j3 --target bench_ui_heartbeat >/dev/null
home=$(mktemp -d)
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r display <"$fifo"
rm -f "$fifo"
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$home"' EXIT
HOME="$home" DISPLAY=":$display" "$build/bench/bench_ui_heartbeat" 2>/dev/null
