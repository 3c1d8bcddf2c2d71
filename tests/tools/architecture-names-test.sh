#!/usr/bin/env bash
# The architecture map names no type that is not in the sources: every word in backticks that reads as a
# type name (a capital first letter, letters and digits only) is declared under src/ as a class, struct,
# enum, namespace or alias. Usage: architecture-names-test.sh [map] [source folder]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
map=${1:-$root/docs/ARCHITECTURE.md}
src=${2:-$root/src}

missing=0
for name in $(grep -oE '`[A-Z][A-Za-z0-9_]*`' "$map" | tr -d '`' | sort -u); do
  if ! grep -rqE "(^|[[:space:]>])(class|struct|enum|namespace)[[:space:]]+$name([[:space:]:{]|$)|using[[:space:]]+$name[[:space:]]*=" \
    "$src" --include='*.h' --include='*.cpp'; then
    echo "$(basename "$map") names \"$name\", which no source under src/ declares"
    missing=$((missing + 1))
  fi
done
exit $((missing > 0))
