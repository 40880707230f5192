#!/usr/bin/env bash
# Builds the door, lays out a demo home directory in build/demo/home (the
# door, its prompt store, menus and help, and a MOSSLYNX.CFG with the
# archivers found on this system's PATH ready to run) and starts the door on
# a bundled sample archive (an argument names another file).
#
# On a terminal the door runs in local mode: this terminal is the sysop's
# screen and keyboard. Without one (a script, CI) a caller is simulated on
# standard input and output: the door shows the listing and the menu, the
# caller types Enter and Q, and the visit ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
called_from=$PWD
cd "$root"
bash scripts/install-deps.sh demo
cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build/demo -j"$(nproc)" --target mosslynx mx_prompt_store mxconfig
home=$root/build/demo/home
target=${1:-$root/samples/SAMPLE.ZIP}
case $target in /*) ;; *) target=$called_from/$target ;; esac

# The configuration MXCONFIG writes on a first run after its search for the
# archivers, without its screens; the menus and the help file are copied by
# the build.
"$home/mxconfig" --scan-only "$home" >/dev/null

node=$(mktemp -d)
trap 'rm -rf "$node"' EXIT
cd "$node"
if [ -t 0 ] && [ -t 1 ]; then
  # No DOOR.SYS: local mode, on this terminal.
  exec "$home/mosslynx" "$target"
fi

# A caller on standard input and output, as a BBS hands a native door its
# line. Plain text unless the output is a terminal.
graphics=NG
[ -t 1 ] && graphics=GR
lines=(COM1: 38400 8 1 38400 Y N Y Y "DEMO CALLER" "SPRINGFIELD, OR" "503 555-0100"
  "503 555-0101" "" NORMAL 1 12/22/26 3600 60 "$graphics" 25 N 1,2,3 1 12/31/99 1 Z 0 0 0
  9999 01/01/70 "$node/" "$node/" SYSOP SYSOP 00:00 Y N N 7 0 12/22/26 10:00 10:30 99 0 0 0
  "DEMO CALLER" 0 0)
printf '%s\r\n' "${lines[@]}" >DOOR.SYS
: >ACTIVITY.1
mkfifo keys
MXPORT=stdio "$home/mosslynx" "$target" <keys 2>&1 | iconv -f CP437 -t UTF-8 | tr -d '\r' &
door=$!
# Kept open until the door ends: a line that closes is a lost carrier.
exec 3>keys
sleep 2
printf '\r' >&3   # the wait after the first listing
sleep 1
printf 'Q\r' >&3  # quit
wait "$door"
exec 3>&-
echo
cat ACTIVITY.1
