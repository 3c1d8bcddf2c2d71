#!/usr/bin/env bash
# Fuzzes every parser of outside bytes with clang's libFuzzer under AddressSanitizer and UBSan.
# Usage: tools/fuzz.sh [seconds per target, default 60] [target...]   (default: every target)
# A target is a folder tools/fuzz/<name>/ holding Fuzz*.cpp (LLVMFuzzerTestOneInput, see FuzzTarget.h),
# optionally corpus/ (committed seeds and the inputs of faults found), args (extra libFuzzer flags; a word
# without a leading "-" names a further seed folder, and -dict= a dictionary, both relative to the
# repository root) and target.cmake
# (what else the target needs of the build). Adding a folder adds a target; nothing else lists them.
# Targets build with $CMAKE_BUILD_PARALLEL_LEVEL jobs where set and run $TN_FUZZ_JOBS at a time (default:
# half the cores). The growing corpus of each target stays in <build>/corpus/<name>, logs in <build>/logs,
# a crashing input in <build>/crashes/<name>/; replay it with the target's program from either build. Skips (exit 0) where clang++ cannot build libFuzzer programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/compiler-cache.sh"
seconds=${1:-60}
shift || true
build=${TN_FUZZ_BUILD_DIR:-$root/build-fuzz}
cores=$(nproc)
jobs=${TN_FUZZ_JOBS:-$(((cores + 1) / 2))}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$root"/tools/fuzz/*/; do
    compgen -G "$dir/Fuzz*.cpp" >/dev/null && targets+=("$(basename "$dir")")
  done
fi

if ! command -v clang++ >/dev/null; then
  echo "clang++ not found: fuzzing skipped"
  exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
  echo "clang++ cannot build libFuzzer programs: fuzzing skipped"
  exit 0
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DTN_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz-}"

# Runs one target for the given time; prints one line of figures (with the log's end on a fault) and
# leaves libFuzzer's exit status in <build>/logs/<name>.status.
run_target() {
  local name=$1 folder="$root/tools/fuzz/$1"
  local corpus="$build/corpus/$name" crashes="$build/crashes/$name/" log="$build/logs/$name.log"
  local args=() seeds=()
  mkdir -p "$corpus" "$crashes" "$build/logs"
  [ -d "$folder/corpus" ] && seeds+=("$folder/corpus")
  if [ -f "$folder/args" ]; then
    for word in $(cat "$folder/args"); do
      case $word in
        -dict=*) args+=("-dict=$root/${word#-dict=}") ;;
        -*) args+=("$word") ;;
        *) seeds+=("$root/$word") ;;
      esac
    done
  fi
  local status=0
  TN_FUZZ_SEED_DIR="$corpus" UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} "$build/tools/fuzz/fuzz-$name" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes" "${args[@]}" "$corpus" \
    "${seeds[@]}" >"$log" 2>&1 || status=$?
  local runs cov size
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
  size=$(find "$corpus" -type f | wc -l)
  {
    printf '%-22s %s  executions %s  coverage %s  corpus %s\n' "$name" \
      "$([ $status -eq 0 ] && echo clean || echo FAULT)" "${runs:-?}" "${cov:-?}" "$size"
    if [ $status -ne 0 ]; then
      tail -n 60 "$log"
      echo "input kept in $crashes, whole log in $log"
    fi
  } >"$log.report"
  cat "$log.report"
  echo $status >"$build/logs/$name.status"
}

echo "Fuzzing ${#targets[@]} targets for ${seconds} s each, $jobs at a time"
failed=()
for name in "${targets[@]}"; do
  rm -f "$build/logs/$name.status"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$name" &
done
wait
for name in "${targets[@]}"; do
  [ "$(cat "$build/logs/$name.status" 2>/dev/null)" = 0 ] || failed+=("$name")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
