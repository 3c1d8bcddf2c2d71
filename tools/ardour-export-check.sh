#!/usr/bin/env bash
# Exports one Ardour 7 project through the plug-in several times, each right after loading it, as a user
# exports a song: a guitar track through Tonverra playing its own instrument, the pitch shift automated.
# Checks that the exports are sample-identical and that the instrument sounds from the first note. A probe
# plug-in on each side of Tonverra (block-probe.c) records where Ardour laid the song's blocks and where
# the song sounds going in and coming out: an export whose blocks Ardour laid otherwise may differ right
# after an automated change, as a value takes effect at the start of the block it comes before, and only
# there. An export that does not end in time is taken as hung: the stacks of all its threads go to a
# file, then it is killed. Ardour (Debian's ardour package) is a tool for this check only; CI does not run
# it.
#
#   tools/ardour-export-check.sh [-n exports] [-t timeout-seconds] [-o folder] [-s shifts] [-x] [plugin.so]
#
# Defaults: 2 exports, 120 s, a new temporary folder, the pitch shift 0 from the start, +12 from 3 s and -5
# from 6 s ("0:0,3:12,6:-5"; "" automates nothing), build/src/TonverraPlugin.so. -x exports the same
# project with the plug-in taken out again, to tell Ardour's own faults from the plug-in's (the export is
# then the guitar itself). Exit status: 0 all good, 1 an export differs but as above, starts silent, failed
# or hung, 2 Ardour is not installed or the project failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
here=$root/tools/ardour-export-check
exports=2
timeout=120
work=
without=
shifts="0:0,3:12,6:-5"
while getopts "n:t:o:s:x" option; do
  case $option in
    n) exports=$OPTARG ;;
    t) timeout=$OPTARG ;;
    o) work=$OPTARG ;;
    s) shifts=$OPTARG ;;
    x) without=1 ;;
    *) grep -m1 "^#   tools/ardour-export-check.sh" "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
plugin=${1:-$root/build/src/TonverraPlugin.so}
scanner=/usr/lib/ardour7/ardour-vst-scanner
for tool in ardour7-lua ardour7-export; do
  command -v $tool >/dev/null || { echo "ardour not installed ($tool missing)"; exit 2; }
done
[ -x $scanner ] || { echo "ardour not installed ($scanner missing)"; exit 2; }
command -v gdb >/dev/null || echo "gdb missing: a hung export is killed without its stacks"
[ -f "$plugin" ] || { echo "no plug-in at $plugin"; exit 2; }

work=${work:-$(mktemp -d /tmp/ardour-export-check.XXXXXX)}
mkdir -p "$work"
work=$(cd "$work" && pwd)
echo "working in $work"
# The tools below start the probes, which write their records to the folder they run in.
plugin=$(realpath "$plugin")
cd "$work" || exit 2

# A home of its own: the plug-in's agreement accepted, Ardour's settings and plug-in cache fresh.
export HOME=$work/home
mkdir -p "$HOME/.config/Quorvane" "$work/vst"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="eula-plugin" val="1.0.0"/>\n</PROPERTIES>\n' \
  >"$HOME/.config/Quorvane/Tonverra.settings"
# A copy, so that a build meanwhile does not change the plug-in between exports, and the probes that go on
# the track before and after it.
cp "$plugin" "$work/vst/TonverraPlugin.so"
cc -shared -fPIC -O2 -fvisibility=hidden -I "$root/src" -o "$work/vst/BlockProbe.so" "$here/block-probe.c" \
  || { echo "the block probe was not built"; exit 2; }
export LXVST_PATH=$work/vst
for vst in TonverraPlugin BlockProbe; do
  # Ardour rescans a plug-in newer than its cache entry, which keeps whole seconds only.
  touch -d "1 minute ago" "$work/vst/$vst.so"
  LD_LIBRARY_PATH=/usr/lib/ardour7 $scanner -f "$work/vst/$vst.so" >>"$work/scan.log" 2>&1 \
    || { echo "the VST scan of $vst failed: $work/scan.log"; exit 2; }
done

# The song: ten seconds at 48 kHz, the first pluck at once.
rate=48000
seconds=10
plucks="0.05:52:0.9,1.0:57:1.7,1.8:55:2.5,2.6:59:3.4,3.6:52:4.3,4.4:57:5.1,5.2:62:5.9,6.4:55:7.1,7.4:60:8.1,8.4:52:9.5"
name=song
SESSION_DIR=$work/$name SESSION_NAME=$name SAMPLE_RATE=$rate SHIFTS=$shifts \
  ardour7-lua "$here/make-project.lua" >"$work/make-project.log" 2>&1 \
  && grep -q "^playlist Guitar" "$work/make-project.log" \
  || { echo "the project was not made: $work/make-project.log"; exit 2; }
python3 "$here/add-guitar.py" "$work/$name" $name $rate $seconds "$plucks" \
  || { echo "the guitar was not added"; exit 2; }
if [ -n "$without" ]; then
  python3 - "$work/$name/$name.ardour" <<'PY' || exit 2
import sys
import xml.etree.ElementTree as ET
path = sys.argv[1]
tree = ET.parse(path)
for route in tree.getroot().iter("Route"):
    for processor in [p for p in route if p.tag == "Processor" and p.get("name") == "Tonverra"]:
        route.remove(processor)
with open(path, "wb") as f:
    f.write(b'<?xml version="1.0" encoding="UTF-8"?>\n')
    tree.write(f, encoding="UTF-8", xml_declaration=False)
PY
  echo "the plug-in taken out of the project"
fi

status=0
hung=0
wavs=()
for ((i = 1; i <= exports; i++)); do
  wav=$work/export-$i.wav
  log=$work/export-$i.log
  started=$SECONDS
  # Each export in a folder of its own, where a crash leaves its core.
  mkdir -p "$work/run-$i"
  (cd "$work/run-$i" && ulimit -c unlimited && exec ardour7-export -b float -o "$wav" "$work/$name" $name) \
    >"$log" 2>&1 &
  pid=$!
  while kill -0 $pid 2>/dev/null && ((SECONDS - started < timeout)); do
    sleep 1
  done
  if kill -0 $pid 2>/dev/null; then
    stacks=$work/export-$i-stacks.txt
    gdb -p $pid -batch -ex "set pagination off" -ex "thread apply all bt" >"$stacks" 2>&1
    kill -KILL $pid 2>/dev/null
    wait $pid 2>/dev/null
    echo "export $i HUNG after ${timeout} s: stacks in $stacks"
    hung=$((hung + 1))
    status=1
    continue
  fi
  wait $pid
  code=$?
  if [ $code -ne 0 ] || ! grep -q "Done" "$log" || [ ! -s "$wav" ]; then
    echo "export $i FAILED (exit $code): $log"
    core=$(ls "$work/run-$i"/core* 2>/dev/null | head -1)
    if [ -n "$core" ]; then
      gdb -batch -ex "set pagination off" -ex "thread apply all bt" /usr/lib/ardour7/utils/ardour7-export \
        "$core" >"$work/export-$i-stacks.txt" 2>&1
      rm -f "$core"
      echo "  its stacks: $work/export-$i-stacks.txt"
    fi
    status=1
    continue
  fi
  echo "export $i done in $((SECONDS - started)) s"
  # The probe before Tonverra opens first.
  mv "$work/run-$i/block-probe-1.log" "$work/export-$i.input" 2>/dev/null
  mv "$work/run-$i/block-probe-2.log" "$work/export-$i.blocks" 2>/dev/null
  wavs+=("$wav")
done

if [ ${#wavs[@]} -gt 0 ]; then
  python3 "$here/compare-exports.py" "$plucks" "$shifts" "${wavs[@]}" || status=1
fi
echo "exports: $exports, finished: ${#wavs[@]}, hung: $hung"
exit $status
