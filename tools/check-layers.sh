#!/usr/bin/env bash
# Checks that every #include "folder/..." under a source tree points down the layers written in
# docs/ARCHITECTURE.md, never up. Prints one line per wrong include and exits 1 when there is any.
# Usage: check-layers.sh [source folder]   (default: the project's src/)
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}

# The folders from the ground up. Folders on one line are one layer and may not include each other.
layers=(
  "core"
  "dsp"
  "recognition"
  "processing"
  "audio"
  "platform"
  "engine"
  "scripting"
  "instruments"
  "hosting"
  "app"
  "ui"
  "standalone plugin"
)

# Upward includes the design makes inherent: "from to reason".
allowed=(
  "engine instruments|a song's own sample bank is read into the sampler's zones"
  "engine hosting|the player owns the instrument and effect hosts, and the engine creates plug-in instances"
  "instruments hosting|built-in instruments and effects derive from the hosted-processor base"
)

# One awk pass over grep's "file:line:text" lines.
layer_list=$(printf '%s\n' "${layers[@]}")
allowed_list=$(printf '%s\n' "${allowed[@]}")
{ grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src" --include='*.h' --include='*.cpp' || true; } |
  awk -v src="$src/" -v layer_list="$layer_list" -v allowed_list="$allowed_list" '
    BEGIN {
      n = split(layer_list, rows, "\n")
      for (i = 1; i <= n; i++) { m = split(rows[i], names, " "); for (j = 1; j <= m; j++) rank[names[j]] = i }
      n = split(allowed_list, rows, "\n")
      for (i = 1; i <= n; i++) { split(rows[i], pair, "|"); allowed[pair[1]] = 1 }
    }
    {
      split($0, parts, ":"); file = parts[1]; line = parts[2]
      relative = substr(file, length(src) + 1); from = relative; sub(/\/.*/, "", from)
      if (!match($0, /#[[:space:]]*include[[:space:]]*"[^"]+"/)) next
      target = substr($0, RSTART, RLENGTH); sub(/^[^"]*"/, "", target); sub(/"$/, "", target)
      if (target ~ /(^|\/)\.\.\//) {
        print "src/" relative ":" line " includes \"" target "\": name the folder from src/ instead of climbing"; found++; next
      }
      if (index(target, "/") == 0) next
      to = target; sub(/\/.*/, "", to)
      if (from == to || !(to in rank)) next
      if (!(from in rank)) { print "src/" relative ": the folder \"" from "\" has no layer"; found++; next }
      if (rank[to] >= rank[from] && !((from " " to) in allowed)) {
        print "src/" relative ":" line " includes \"" target "\": " from " may not include " to; found++
      }
    }
    END {
      if (found) { print found " include(s) point up the layers (see docs/ARCHITECTURE.md)"; exit 1 }
    }'
