#!/usr/bin/env bash
# A stepped setting's steps are written in one place, the controller's table of stepped settings: no switch
# under src/ has a case of its own for one of them (the setter, the block's values, the text and the default
# all read the table), so a setting added or changed there is shown as it is played.
# Usage: stepped-settings-test.sh [source folder]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
src=${1:-$root/src}

stepped='pitchPrediction|recognitionType|pitchBends|pitchBendRange|pitchShift|sustain'
found=$(grep -rnE "case[[:space:]]+SettingInfo::($stepped)[[:space:]]*:" "$src" --include='*.h' --include='*.cpp')
if [ -n "$found" ]; then
  echo "A stepped setting has a case of its own outside the table of stepped settings:"
  echo "$found"
  exit 1
fi
