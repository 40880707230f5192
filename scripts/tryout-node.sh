#!/usr/bin/env bash
# One telnet caller of scripts/try-telnet.sh: the first free node number
# (1..99), a node directory with DOOR.SYS and ACTIVITY.<node>, and the door
# on this script's standard input and output (socat's socket) as a telnet
# line (MX_TRYOUT_LINE=stdio: a line without telnet, as a BBS that serves
# telnet itself hands it over). The node directory goes when the caller
# leaves.
set -u
home=$1
target=$2
base=${TMPDIR:-/tmp}/mosslynx-tryout
mkdir -p "$base"
n=
for i in $(seq 1 99); do
  if mkdir "$base/node$i" 2>/dev/null; then n=$i; break; fi
done
[ -n "$n" ] || { echo "no free node" >&2; exit 1; }
node=$base/node$n
trap 'rm -rf "$node"' EXIT
trap 'exit 0' TERM HUP
cd "$node"
lines=(COM1: 38400 8 "$n" 38400 Y N Y Y "TELNET CALLER $n" "SPRINGFIELD, OR" "503 555-0100"
  "503 555-0101" "" 10 1 12/22/26 3600 60 GR 24 N 1,2,3 1 12/31/99 1 Z 0 0 0
  9999 01/01/70 "$node/" "$node/" SYSOP SYSOP 00:00 Y N N 7 0 12/22/26 10:00 10:30 99 0 0 0
  "TRY-OUT CALLER" 0 0)
printf '%s\r\n' "${lines[@]}" >DOOR.SYS
: >"ACTIVITY.$n"
MXPORT=${MX_TRYOUT_LINE:-telnet} "$home/mosslynx" "$target"
echo "node $n: $(tail -n 1 "ACTIVITY.$n" | tr -d "\r" | sed "s/^ *//")" >&2
