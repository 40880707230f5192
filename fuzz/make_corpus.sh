#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets (fuzz/corpus/<target>) from
# Debian's archivers, the samples and hand-built records. Run it again after
# a format change; scripts/fuzz.sh minimizes what it leaves.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
c=$root/fuzz/corpus
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$c"/{archive_readers,libarchive_extract,uc2_listing,drop_files,caller_rights,bbs_config,door_config,prompt_store,ansi_interpreter,key_decoder,text_filter,zmodem_sender,kermit_sender}

# --- archives: small ones of every kind and header level ---
cd "$tmp"
printf 'first file\r\n' > A.TXT
printf 'second, a little longer so that it compresses: aaaaaaaaaaaaaaaaaaaaaaaa\r\n' > B.TXT
mkdir -p DIR && printf 'in a folder\n' > DIR/C.TXT
touch -t 199501021230 A.TXT B.TXT DIR/C.TXT
a=$c/archive_readers
zip -q -X "$a/plain.zip" A.TXT B.TXT DIR/C.TXT
zip -q -X -0 "$a/stored.zip" A.TXT
printf 'piped\n' | zip -q -X "$a/zip64_piped.zip" -   # ZIP64 sizes in the extra field
zip -q -X -fd "$a/descriptor.zip" A.TXT B.TXT 2>/dev/null || cp "$a/plain.zip" "$a/descriptor.zip"
{ head -c 300 /dev/zero | tr '\0' 'M'; cat "$a/plain.zip"; } > "$a/sfx_stub.zip"
arj a -y -2d "$tmp/S.ARJ" A.TXT B.TXT >/dev/null && cp "$tmp/S.ARJ" "$a/plain.arj"
for level in 0 1 2; do jlha a$level "$tmp/L$level.LZH" A.TXT DIR/C.TXT >/dev/null 2>&1 && cp "$tmp/L$level.LZH" "$a/level$level.lzh"; done
arc a "$tmp/S.ARC" A.TXT B.TXT >/dev/null 2>&1 && cp "$tmp/S.ARC" "$a/plain.arc"
cp "$root/samples/SAMPLE.TXT" "$a/text.txt"
# The formats read through libarchive, small, in both targets' corpora.
l=$c/libarchive_extract
7z a -bd -y "$l/plain.7z" A.TXT DIR/C.TXT >/dev/null
bsdtar -cf "$l/plain.tar" A.TXT DIR/C.TXT
bsdtar -czf "$l/plain.tar.gz" A.TXT DIR/C.TXT
bsdtar -cJf "$l/plain.tar.xz" A.TXT
gzip -c B.TXT > "$l/single.gz"
bzip2 -c B.TXT > "$l/single.bz2"
zstd -q -c B.TXT > "$l/single.zst"
gcab -c "$l/plain.cab" A.TXT B.TXT
genisoimage -quiet -R -o "$l/plain.iso" A.TXT
python3 "$root/fuzz/rar_seeds.py" "$l"
for f in "$l"/*; do cp "$f" "$a/la_$(basename "$f")"; done

# --- the UC2 lister's text ---
printf '   FILE\n      NAME=[README.TXT]\n\n   SIZE:          1234\n\n     DATE(MDY):  01 02 1995\n     TIME(HMS):  12 30 45\n   FILE\n      NAME=[LONGNAME1234]\n\n   SIZE:    4294967295\n\n     DATE(MDY):  13 45 1999\n     TIME(HMS):  25 00 00\n   END OF DIR\n' > "$c/uc2_listing/two_entries.txt"

# --- DOOR.SYS ---
lines=("COM2:" "38400" "8" "3" "115200" "Y" "N" "Y" "Y" "JOHN Q. PUBLIC" "SPRINGFIELD, IL" "555-123-4567"
  "555-765-4321" "SECRET" "REGULAR" "12" "12/20/26" "3600" "60" "GR" "25" "N" "1,2,3" "1" "12/31/27" "42" "Z"
  "5" "20" "150" "2000" "01/01/70" "/bbs/main/" "bbs/" "THE SYSOP" "SYSOP" "00:00" "Y" "N" "Y" "7" "-10"
  "12/19/26" "13:45" "09:12" "10" "2" "300" "1200" "A comment" "3" "4")
printf '%s\r\n' "${lines[@]}" > "$c/drop_files/door52.sys"
printf '%s\n' "${lines[@]:0:31}" > "$c/drop_files/door31_lf.sys"

# --- MXRIGHTS.TXT ---
printf '# Rights by the drop file'"'"'s security level\r\nSysopLevel = 90\r\n\r\n; downloads\r\ndownloadlevel=20\r\n' > "$c/caller_rights/both_levels.txt"
printf 'DownloadLevel = 5\nDownloadLevel = 6\n' > "$c/caller_rights/twice.txt"

# --- MAKEWILD.DAT + SECLEVEL.DAT + a profile name (see bbs_config.cpp) ---
python3 - "$c/bbs_config/two_profiles.bin" <<'PY'
import struct, sys
mw = bytearray(4549)
d = b"/bbs/"
mw[402] = len(d); mw[403:403 + len(d)] = d
struct.pack_into("<H", mw, 1105, 10); struct.pack_into("<H", mw, 1107, 20)
rec = 279 + ((3 * 20 - 1) // 8 + 1) + ((3 * 10 - 1) // 8 + 1)
def profile(name, enforce):
    r = bytearray(rec)
    r[0] = len(name); r[1:1 + len(name)] = name
    r[199] = enforce; r[201] = 3
    struct.pack_into("<HHH", r, 219, 10, 500, 4)
    return r
sec = profile(b"REGULAR", 2) + profile(b"NEWUSER", 0)
split = len(mw) // 4 + 1
mw += bytes(split * 4 - len(mw))
open(sys.argv[1], "wb").write(bytes([split >> 8, split & 255]) + mw + sec + b"REGULAR")
PY

# --- MOSSLYNX.CFG record with the default lines (slot k at 274 + 68k: a
# length byte and 67 characters), then the values ---
python3 - "$root/shared/door_config.cpp" "$c/door_config/defaults.bin" <<'PY'
import re, sys
src = open(sys.argv[1]).read()
block = src[src.index("kDefaultArchiverCommands = {"):]
block = block[:block.index("};")]
lines = [bytes(m, "latin-1").decode("unicode_escape").encode("latin-1") for m in re.findall(r'"((?:[^"\\]|\\.)*)"', block)]
rec = bytearray(1964)
for k, line in enumerate(lines[:21]):
    line = line.lstrip(b"!")
    rec[274 + 68 * k] = len(line); rec[275 + 68 * k:275 + 68 * k + len(line)] = line
scan = b"/usr/bin/clamscan -r -i --no-summary #PATH# > REPORT.TXT"
rec[206] = len(scan); rec[207:207 + len(scan)] = scan
open(sys.argv[2], "wb").write(bytes(rec) + b"/files/area one/$(id)/A.ZIP\0#FILENAME#ARCHIVE#\0sub/F.TXT")
PY

# --- prompts: the shipped text to import, and a store to export ---
{ printf '\x01'; head -n 40 "$root/home/MXTEXT.ASC"; } > "$c/prompt_store/import.asc"

# --- ANSI and keys ---
printf '\x05\x1b[2J\x1b[1;33;44mHello\x1b[0m\r\n\x1b[10;5Hmiddle\x1b[s\x1b[5A\x1b[u\x1b[K\x1b[2;3r\x1b[7mrev\x1b[M\x1b[L\x1b[P\x1b[@\tTab\x08\x0c' > "$c/ansi_interpreter/sequences.ans"
printf '\x1b[A\x1b[B\x1b[C\x1b[D\x1bOP\x1b[15~\x1b[1;5C\x1bx\x1b\xc3\xa9\xe2\x96\x92a\r\x7f' > "$c/key_decoder/keys.txt"

# --- receivers' answers: ZMODEM hex headers, Kermit packets ---
python3 - "$c" <<'PY'
import sys
c = sys.argv[1]
def crc16(data):
    crc = 0
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc
def hexhdr(t, p):
    body = bytes([t]) + bytes(p)
    return b"**\x18B" + (body + crc16(body).to_bytes(2, "big")).hex().encode() + b"\r\n\x11"
def chunks(parts):
    out = b""
    for p in parts:
        while p:
            out += bytes([min(len(p), 255)]) + p[:255]; p = p[255:]
    return out
ZRINIT, ZRPOS, ZACK, ZSKIP, ZFIN = 1, 9, 3, 5, 8
rinit = hexhdr(ZRINIT, [0, 4, 0, 0x23])     # 1024-byte buffer, full duplex, CRC-32
ok = [rinit, hexhdr(ZRPOS, [0, 0, 0, 0]), hexhdr(ZACK, [0, 0x14, 0, 0]), rinit, hexhdr(ZFIN, [0, 0, 0, 0]), b"OO"]
open(c + "/zmodem_sender/accepts.bin", "wb").write(chunks(ok))
open(c + "/zmodem_sender/resume_then_skip.bin", "wb").write(chunks([rinit, hexhdr(ZRPOS, [0x88, 0x13, 0, 0]), rinit, hexhdr(ZSKIP, [0, 0, 0, 0])]))
open(c + "/zmodem_sender/cancel.bin", "wb").write(chunks([rinit, b"\x18" * 8]))
def tochar(x): return bytes([x + 32])
def packet(t, seq, data):
    body = tochar(len(data) + 3) + tochar(seq) + t + data
    s = sum(body)
    return b"\x01" + body + tochar((s + ((s >> 6) & 3)) & 63) + b"\r"
init = tochar(94) + tochar(5) + tochar(0) + b"@" + tochar(13) + b"#N1 " + tochar(0)
acks = [packet(b"Y", 0, init), packet(b"Y", 1, b""), packet(b"Y", 2, b"")]
acks += [packet(b"Y", n, b"") for n in range(3, 64)]
open(c + "/kermit_sender/accepts.bin", "wb").write(chunks(acks))
open(c + "/kermit_sender/interrupts.bin", "wb").write(chunks([packet(b"Y", 0, init), packet(b"Y", 1, b""), packet(b"Y", 2, b""), packet(b"Y", 3, b"X")]))
open(c + "/kermit_sender/error.bin", "wb").write(chunks([packet(b"E", 0, b"no room")]))
PY
# --- the reader's filter: start colour, search length, search, lines ---
t=$c/text_filter
printf '\x07\x01Xab\x1b[31mcd\x1b[37;41mef\nNote @11X hidden\n@0(@x@@77@77@y\n' > "$t/mixed"
printf '\x0b\x012\x1b[32mGreen: 2 items\n\x1b[38;5;16;48;5;16mX\x1b[38;2;1;2;3;48;2;1;2;3mY\n' > "$t/colours"
printf '\x07\x00\x1b[37m\n\x1b[47mx\n@D@@C@@B@\n\x1b[99999999A\x1b[99999999;99999H\n' > "$t/codes"

echo "seed corpora in $c"
