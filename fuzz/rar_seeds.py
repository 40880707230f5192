#!/usr/bin/env python3
# Two stored-method RAR seeds (RAR 4 and RAR 5) for the fuzz corpora, laid
# out as the test kit's RAR writer lays them out (tests/support/rar_writer).
import struct, sys, zlib

def rar4(files):
    def block(t, flags, fields):
        rest = bytes([t]) + struct.pack('<HH', flags, 7 + len(fields)) + fields
        return struct.pack('<H', zlib.crc32(rest) & 0xFFFF) + rest
    out = b'Rar!\x1a\x07\x00' + block(0x73, 0, bytes(6))
    for name, data in files:
        n = name.replace('/', '\\').encode()
        h = struct.pack('<IIBIIBBHI', len(data), len(data), 0, zlib.crc32(data), 0x1E224E00, 20, 0x30, len(n), 0x20) + n
        out += block(0x74, 0x8000, h) + data
    return out + block(0x7B, 0x4000, b'')

def vint(v):
    out = b''
    while True:
        b, v = v & 0x7F, v >> 7
        out += bytes([b | 0x80]) if v else bytes([b])
        if not v:
            return out

def rar5(files):
    def block(body):
        sized = vint(len(body)) + body
        return struct.pack('<I', zlib.crc32(sized)) + sized
    out = b'Rar!\x1a\x07\x01\x00' + block(vint(1) + vint(0) + vint(0))
    for name, data in files:
        n = name.encode()
        body = vint(2) + vint(2) + vint(len(data)) + vint(6) + vint(len(data)) + vint(0x20)
        body += struct.pack('<II', 789049800, zlib.crc32(data)) + vint(0) + vint(0) + vint(len(n)) + n
        out += block(body) + data
    return out + block(vint(5) + vint(0) + vint(0))

files = [('A.TXT', b'first file\r\n'), ('DIR/C.TXT', b'in a folder\n')]
open(sys.argv[1] + '/four.rar', 'wb').write(rar4(files))
open(sys.argv[1] + '/five.rar', 'wb').write(rar5(files))
