#!/usr/bin/env bash
# A caller over telnet, for a try-out: builds the door (in build/tryout),
# lays out a home directory of its own with a first MOSSLYNX.CFG (the
# archivers found on this system's PATH ready to run), and listens on
# 127.0.0.1:PORT (default 2323). Each connection gets a node directory of
# its own with a DOOR.SYS and an activity log, and the door on the raw
# socket with MXPORT=telnet, as a BBS hands over a telnet caller.
#
#   scripts/try-telnet.sh [PORT [FILE]]     then: telnet 127.0.0.1 PORT
#
# MX_BUILD=DIR uses an existing build directory instead of building.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
port=${1:-2323}
target=${2:-$root/samples/SAMPLE.ZIP}
case $target in /*) ;; *) target=$PWD/$target ;; esac
build=${MX_BUILD:-}
if [ -z "$build" ]; then
  build=$root/build/tryout
  bash "$root/scripts/install-deps.sh" demo tryout
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target mosslynx mx_prompt_store mxconfig
fi
home=${MX_TRYOUT_HOME:-$build/tryout-home}
mkdir -p "$home"
cp -a "$build/home/." "$home/"
[ -f "$home/MOSSLYNX.CFG" ] || "$home/mxconfig" --scan-only "$home" >/dev/null
# The try-out's callers have level 10 (DOOR.SYS line 15): they may download.
[ -f "$home/MXRIGHTS.TXT" ] || printf '# The try-out caller downloads\nDownloadLevel = 10\n' >"$home/MXRIGHTS.TXT"
echo "Listening on 127.0.0.1:$port for $target; connect with: telnet 127.0.0.1 $port" >&2
exec socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" \
  "EXEC:$root/scripts/tryout-node.sh $home $target"
