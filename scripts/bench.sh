#!/usr/bin/env bash
# Builds Release in build/bench and runs the benchmark programs with their
# default sizes: all of bench/*.cpp, or the ones named, e.g.
#   scripts/bench.sh zip_directory kermit_send
# Figures go to standard output. The tests never run these programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for src in bench/*.cpp; do
    names+=("$(basename "$src" .cpp)")
  done
fi
targets=()
for n in "${names[@]}"; do
  [ -f "bench/$n.cpp" ] || { echo "bench.sh: no benchmark bench/$n.cpp" >&2; exit 2; }
  targets+=("bench_$n")
done
dir=build/bench
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"
status=0
for n in "${names[@]}"; do
  echo "=== bench_$n ==="
  "$dir/bench/bench_$n" </dev/null || status=1
done
exit $status
