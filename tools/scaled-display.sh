#!/usr/bin/env bash
# Runs a command on a virtual display of its own whose desktop runs at a scale, under Openbox. A whole scale
# is served as GNOME or Xfce set one for a dense screen (the XSETTINGS value Gdk/WindowScalingFactor, served
# by xsettingsd). A fractional one, in eighths, as Ubuntu keeps a display's own scale: the dconf key
# /com/ubuntu/user-interface/scale-factor, {'OUTPUT': eighths}, read from a database of its own that
# DCONF_PROFILE names, so the command's home and every other setting stay its own. The framework reads the
# scale as the program starts, so the command starts only once the desktop is up. The display, the settings
# daemon and the window manager are stopped again by their process ids. --window-manager fluxbox or icewm
# runs that one in place of Openbox, with a home of its own for its settings.
# Usage: tools/scaled-display.sh [--window-manager openbox|fluxbox|icewm] SCALE WIDTHxHEIGHT COMMAND [ARGUMENT...]
set -euo pipefail
window_manager=openbox
if [[ ${1:-} == --window-manager ]]; then
  window_manager=$2
  shift 2
fi
[[ $window_manager == openbox || $window_manager == fluxbox || $window_manager == icewm ]] ||
  { echo "scaled-display: runs openbox, fluxbox or icewm, not $window_manager" >&2; exit 2; }
scale=$1
size=$2
shift 2
if [[ $scale =~ ^[0-9]+$ ]]; then
  served_by=xsettingsd
else
  served_by=dconf
  eighths=$(awk -v s="$scale" 'BEGIN { e = s * 8; if (e == int(e) && e > 0) print e }')
  [[ -n $eighths ]] || { echo "scaled-display: a fractional scale comes in eighths, not $scale" >&2; exit 2; }
fi
for tool in Xvfb "$served_by" "$window_manager" xprop; do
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

if [[ $served_by == xsettingsd ]]; then
  echo "Gdk/WindowScalingFactor $scale" >"$work/xsettingsd.conf"
  xsettingsd -c "$work/xsettingsd.conf" >"$work/xsettingsd.log" 2>&1 &
  pids+=($!)
else
  # Xvfb's one RandR output is called "screen".
  mkdir "$work/keyfiles"
  printf "[com/ubuntu/user-interface]\nscale-factor={'screen': %d}\n" "$eighths" >"$work/keyfiles/scale"
  dconf compile "$work/scale.db" "$work/keyfiles"
  echo "file-db:$work/scale.db" >"$work/dconf.profile"
  export DCONF_PROFILE="$work/dconf.profile"
fi
if [[ $window_manager == openbox ]]; then
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
else
  mkdir "$work/home"
  HOME="$work/home" "$window_manager" >"$work/$window_manager.log" 2>&1 &
fi
pids+=($!)

# The framework takes a display's own scale only once the window manager has said the desktop's work area.
ready() {
  { [[ $served_by != xsettingsd ]] || grep -q "Took ownership" "$work/xsettingsd.log"; } &&
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" &&
    xprop -root _NET_WORKAREA 2>/dev/null | grep -q "= "
}
for _ in $(seq 300); do
  ready && break
  sleep 0.1
done
ready || { echo "scaled-display: the settings daemon or the window manager did not come up" >&2; cat "$work"/*.log >&2; exit 1; }

# The tests check that they really run at this scale.
export TN_TEST_DESKTOP_SCALE=$scale TN_TEST_WINDOW_MANAGER=$window_manager
status=0
"$@" || status=$?
exit "$status"
