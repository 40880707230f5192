#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang, instrumented and with the
# address and undefined sanitizers, and runs each for SECONDS (default 60)
# on its seed corpus, FUZZ_JOBS targets at a time (default 4). New corpus
# entries go to build/fuzz/corpus/<target> (FUZZ_BUILD_DIR instead of
# build/fuzz), findings to build/fuzz/findings/<target>; a finding is copied to fuzz/regressions/ by
# hand once its fault is fixed, so the ordinary suite replays it.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Exit 1 on a finding, 3 when no clang can build the targets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
shift || true
jobs=${FUZZ_JOBS:-4}

source scripts/find-clang.sh
cxx=$(find_clang -fsanitize=fuzzer,address,undefined)
if [ -z "$cxx" ]; then
  echo "no clang that builds with -fsanitize=fuzzer: install one (scripts/packages.d/fuzz.txt)" >&2
  exit 3
fi
dir=${FUZZ_BUILD_DIR:-build/fuzz}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_COMPILER="${cxx/++/}" -DMX_FUZZ=ON -DMX_WERROR=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # Written by fuzz/CMakeLists.txt at configure time, one name a line.
  mapfile -t targets <"$dir/fuzz/fuzz_targets.txt"
fi
cmake --build "$dir" -j"$jobs" --target "${targets[@]/#/fuzz_}" >/dev/null

status=0
run() {
  local t=$1 work=$dir/corpus/$1 found=$dir/findings/$1 log=$dir/logs/$1.log
  mkdir -p "$work" "$found" "$dir/logs"
  local seeds=fuzz/corpus/$t
  [ -d "$seeds" ] || seeds=
  # The scratch files of the targets live in /dev/shm; a run is one process.
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     "$dir/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$found/" "$work" $seeds >"$log" 2>&1; then
    result=ok
  else
    result="FINDING (see $log and $found)"
  fi
  local last execs cov
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  cov=$(echo "$last" | sed -n 's/.*cov: \([0-9]*\).*ft: \([0-9]*\).*/cov \1 ft \2/p')
  printf '%-18s %s: %s executions, %s, corpus %s\n' "$t" "$result" "${execs:-?}" "${cov:-?}" \
    "$(ls "$work" | wc -l)"
  [ "$result" = ok ]
}
pids=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || status=1; done
  run "$t" &
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || status=1; done
exit $status
