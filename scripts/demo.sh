#!/usr/bin/env bash
# Builds the door, lays out a runnable home directory in build/demo/home and
# starts the door in local mode on a bundled sample archive (an argument names
# another file). Without a caller the door runs on this terminal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/demo -j"$(nproc)" --target mosslynx
home=build/demo/home
target=${1:-$root/samples/SAMPLE.ZIP}
# A node directory without DOOR.SYS: the door starts in local mode.
node=$(mktemp -d)
trap 'rm -rf "$node"' EXIT
cd "$node"
if [ -t 0 ]; then
  "$root/$home/mosslynx" "$target"
else
  # No terminal (a script or CI): show the door's first answer and end.
  "$root/$home/mosslynx" "$target" </dev/null
fi
