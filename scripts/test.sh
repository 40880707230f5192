#!/usr/bin/env bash
# Installs what the tests need, then builds and runs every test twice: a plain
# build and an AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
jobs=$(nproc)
status=0
for variant in plain sanitize; do
  dir=build/test-$variant
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [ "$variant" = sanitize ] && flags+=(-DMX_SANITIZE=ON)
  echo "=== $variant build ==="
  cmake -S . -B "$dir" "${flags[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "=== $variant tests ==="
  # A test that fails is run once more before it counts: the end-to-end
  # tests talk to real receivers and terminals under a fully loaded machine,
  # where a peer can miss a deadline; a fault of ours fails both times.
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure -j"$jobs" --timeout 900 --repeat until-pass:2 </dev/null) || status=1
done

# --- fuzz stage -------------------------------------------------------------
# Each libFuzzer target (fuzz/) runs a few seconds on its seed corpus when a
# clang that builds them is there; the replays of the corpora and of past
# findings ran with the tests above. A longer run: scripts/fuzz.sh SECONDS.
echo "=== fuzz targets ==="
FUZZ_BUILD_DIR=build/test-fuzz FUZZ_JOBS=$jobs bash scripts/fuzz.sh "${MX_FUZZ_SECONDS:-5}" || {
  rc=$?
  if [ $rc -eq 3 ]; then echo "no fuzzer-capable clang: fuzz stage skipped"; else status=1; fi
}
# --- end of fuzz stage ------------------------------------------------------
exit $status
