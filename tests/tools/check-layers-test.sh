#!/usr/bin/env bash
# The layer check passes on a tree whose includes point down and fails, naming the file and the
# include, on each include planted against the layers.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check="$root/tools/check-layers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

expect() { # expect <pass|fail> <tree> <text the output must hold or "">
  local output rc
  output=$(bash "$check" "$2" 2>&1); rc=$?
  if [ "$1" = pass ] && [ $rc -ne 0 ]; then
    echo "expected the check to pass on $2, it said:"; echo "$output"; failures=$((failures + 1))
  elif [ "$1" = fail ] && { [ $rc -ne 1 ] || ! grep -qF -- "$3" <<<"$output"; }; then
    echo "expected the check to fail on $2 with \"$3\", it said (exit $rc):"; echo "$output"
    failures=$((failures + 1))
  fi
}

plant() { # plant <tree> <file> <include>
  mkdir -p "$(dirname "$1/$2")"
  printf '#pragma once\n#include "%s"\n' "$3" >>"$1/$2"
}

# A small tree: downward includes, a same-folder include, a library header and an allowed tie.
small="$work/small"
plant "$small" core/Queue.h "Queue.h"
plant "$small" recognition/Tracker.h "core/Queue.h"
plant "$small" ui/Page.h "app/Controller.h"
plant "$small" app/Controller.h "juce_core/juce_core.h"
plant "$small" instruments/Sampler.h "hosting/HostedProcessor.h"
expect pass "$small"

cases=(
  "core/FrameRing.h|recognition/NoteState.h|src/core/FrameRing.h:2 includes \"recognition/NoteState.h\""
  "audio/AudioSystem.h|app/midiout/MidiOutputDevice.h|audio may not include app"
  "hosting/Browser.h|ui/toolkit/TNComponent.h|hosting may not include ui"
  "plugin/Editor.h|standalone/MainAppWindow.h|plugin may not include standalone"
  "extras/Thing.h|core/Queue.h|the folder \"extras\" has no layer"
  "dsp/Filter.h|../ui/Page.h|src/dsp/Filter.h:2 includes \"../ui/Page.h\": name the folder"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file include text <<<"$entry"
  tree="$work/case-$RANDOM"
  cp -r "$small" "$tree"
  plant "$tree" "$file" "$include"
  expect fail "$tree" "$text"
done

# The project's own tree passes, and fails once a wrong include is planted in a copy of it.
expect pass "$root/src"
cp -r "$root/src" "$work/src"
echo '#include "ui/toolkit/TNComponent.h"' >>"$work/src/dsp/Windows.h"
expect fail "$work/src" "dsp/Windows.h"

exit $((failures > 0))
