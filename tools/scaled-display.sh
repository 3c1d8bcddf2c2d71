#!/usr/bin/env bash
# Runs a command on a virtual display of its own whose desktop runs at a scale, as GNOME or Xfce set one for
# a dense screen (the XSETTINGS value Gdk/WindowScalingFactor, served by xsettingsd), under Openbox. The
# framework reads the scale as the program starts, so the command starts only once both are up. The display,
# the settings daemon and the window manager are stopped again by their process ids.
# Usage: tools/scaled-display.sh SCALE WIDTHxHEIGHT COMMAND [ARGUMENT...]
set -euo pipefail
scale=$1
size=$2
shift 2
for tool in Xvfb xsettingsd openbox xprop; do
  command -v "$tool" >/dev/null || { echo "scaled-display: $tool is not installed (tools/setup.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/number"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$work/number" >/dev/null 2>&1 &
pids+=($!)
read -r number <"$work/number"
export DISPLAY=":$number"

echo "Gdk/WindowScalingFactor $scale" >"$work/xsettingsd.conf"
xsettingsd -c "$work/xsettingsd.conf" >"$work/xsettingsd.log" 2>&1 &
pids+=($!)
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)

ready() {
  grep -q "Took ownership" "$work/xsettingsd.log" && xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
}
for _ in $(seq 300); do
  ready && break
  sleep 0.1
done
ready || { echo "scaled-display: the settings daemon or the window manager did not come up" >&2; cat "$work"/*.log >&2; exit 1; }

# The tests check that they really run at this scale.
export TN_TEST_DESKTOP_SCALE=$scale
status=0
"$@" || status=$?
exit "$status"
