#!/usr/bin/env bash
# Installs what the tests need, then builds with warnings as errors and runs
# every test in each build:
#   plain     RelWithDebInfo, the build the tests are written against
#   sanitize  RelWithDebInfo with AddressSanitizer + UndefinedBehaviorSanitizer
#   release   Release (-O3), the build a sysop installs
#   clang     RelWithDebInfo with clang, when a clang that builds C++20 with
#             this system's libstdc++ is installed (clang 15 or later)
# Arguments name the builds to run (default: all of them), e.g.
#   scripts/test.sh plain
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
jobs=$(nproc)

source scripts/find-clang.sh

variants=("$@")
if [ ${#variants[@]} -eq 0 ]; then
  variants=(plain sanitize release clang)
fi
status=0
for variant in "${variants[@]}"; do
  dir=build/test-$variant
  flags=(-DMX_WERROR=ON -DBUILD_TESTING=ON)
  case $variant in
    plain) flags+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    sanitize) flags+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMX_SANITIZE=ON) ;;
    release) flags+=(-DCMAKE_BUILD_TYPE=Release) ;;
    clang)
      cxx=$(find_clang)
      if [ -z "$cxx" ]; then
        echo "=== clang build skipped: no clang++ builds C++20 with this libstdc++ ==="
        continue
      fi
      flags+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="${cxx/clang++/clang}")
      ;;
    *) echo "test.sh: unknown build '$variant' (plain, sanitize, release, clang)" >&2; exit 2 ;;
  esac
  echo "=== $variant build ==="
  cmake -S . -B "$dir" "${flags[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "=== $variant tests ==="
  # Every test counts the first time: the tests wait for conditions, never
  # for a time, so a loaded or small machine makes them slower, not red.
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure -j"$jobs" --timeout 900 </dev/null) || status=1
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
