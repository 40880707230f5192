#!/usr/bin/env bash
# A try-out caller that downloads with rz: dials a raw try-out line
# (MX_TRYOUT_LINE=stdio scripts/try-telnet.sh PORT, a line without telnet,
# as a BBS that serves telnet itself hands it over), takes listing entry N
# (default 1) with ZMODEM into DIR (default ./download), and leaves.
#
#   scripts/try-rz.sh PORT [N [DIR]]
set -euo pipefail
port=$1
entry=${2:-1}
dir=${3:-download}
mkdir -p "$dir"
exec 3<>"/dev/tcp/127.0.0.1/$port"
seen=
esc=0
# Shows what the door sends until TEXT has arrived (30 s at most). Colour
# sequences are passed over: only the text is matched.
await() {
  local c deadline=$((SECONDS + 30))
  until [[ $seen == *"$1"* ]]; do
    ((SECONDS < deadline)) || { echo "try-rz: no \"$1\" from the door" >&2; exit 1; }
    c=
    IFS= read -r -d '' -n 1 -t 1 -u 3 c || [[ -n $c ]] || continue
    printf '%s' "$c"
    case $esc$c in
      0$'\e') esc=1 ;;
      1\[) esc=2 ;;
      1*) esc=0 ;;
      2[@-~]) esc=0 ;;
      2*) ;;
      *) seen+=$c ;;
    esac
  done
  seen=
}
await "Press [Enter] to continue"; printf '\r' >&3
await "for help):"; printf 'D %s\r' "$entry" >&3
await "[D]ownload (Enter)?"; printf '\r' >&3
await "Your choice?"; printf 'N' >&3   # the file itself, not packed
await "Protocol: ["; printf 'Z' >&3
await "Start your download"
(cd "$dir" && rz -y <&3 >&3)
await "for help):"; printf 'Q\r' >&3
# The door ends the call; hanging up first would be a lost carrier.
while IFS= read -r -d '' -n 1 -t 15 -u 3 _; do :; done
exec 3>&-
echo
echo "try-rz: downloaded into $dir:"
ls -l "$dir"
