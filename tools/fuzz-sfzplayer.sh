#!/usr/bin/env bash
# Fuzzes the SFZ player (its text reader, sample loading and playback) for a bounded time with clang's
# libFuzzer under AddressSanitizer and UBSan, starting from the seed files beside the fuzzer.
# Usage: tools/fuzz-sfzplayer.sh [seconds, default 60]
# Skips (exit 0) where clang++ cannot build a libFuzzer target. A crash leaves its input in the build
# folder; replay it with the main build's fuzz-sfzplayer tool or this fuzzer binary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${TN_FUZZ_SFZ_BUILD_DIR:-$root/build-fuzz-sfzplayer}

if ! command -v clang++ >/dev/null; then
  echo "clang++ not found: SFZ player fuzzing skipped"
  exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
  echo "clang++ cannot build libFuzzer targets: SFZ player fuzzing skipped"
  exit 0
fi

cmake -S "$root/tools/fuzz-sfzplayer" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"

corpus="$probe/corpus"
mkdir -p "$corpus"
cp "$root"/tools/fuzz-sfzplayer/seeds/*.sfz "$corpus/"
cd "$build"
./fuzz-sfzplayer-libfuzzer -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$corpus"
