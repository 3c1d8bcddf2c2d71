#!/usr/bin/env bash
# Sets up, builds and starts Tonverra. Until the standalone program is part of the build, it runs
# the most complete road there is: with a WAV file, the recogniser turns it into MIDI; without
# one, generated guitar audio goes through the audio system, the player and the recogniser to a
# MIDI output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TN_BUILD_DIR:-$root/build}

bash "$root/tools/build.sh"
if [ -x "$build/src/Tonverra" ]; then
  exec "$build/src/Tonverra" "$@"
fi

if [ $# -ge 1 ]; then
  out=$(mktemp -d)
  "$build/tools/tn-recognise" "$1" "$out/recognised.mid" "$out/recognised.txt" "${@:2}"
  cat "$out/recognised.txt"
  echo "MIDI file: $out/recognised.mid"
  exit 0
fi

echo "Generated plucks and a strum: audio system -> player -> recogniser -> MIDI output"
"$build/tests/tests_engine" --gtest_filter='PlayerEndToEnd.*'
echo "Generated plucks, chords and bends through the recogniser"
"$build/tests/tests_recognition" --gtest_filter='GuitarRecognitionEndToEnd.*' --gtest_brief=1
