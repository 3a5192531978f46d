#!/usr/bin/env python3
"""Writes a keyed record file, independently of the program's reader.

    keyed_record_file.py OUT KEY [--marker=N] NAME1 NAME2 HEXVALUE [NAME1 NAME2 HEXVALUE ...]

Each record: an 80-byte header (marker 274 as 32-bit little-endian, Name1 and
Name2 as 36 bytes each padded with NUL bytes, the value size as 32-bit
little-endian) and the value. Header and value are each scrambled on their
own: byte 0 stays, byte i is XORed with key byte (i - 1) mod len(key).
The key's bytes are its Windows-1252 encoding; an empty key scrambles nothing.
"""
import struct
import sys


def scramble(data, key):
    out = bytearray(data)
    if key:
        for i in range(1, len(out)):
            out[i] ^= key[(i - 1) % len(key)]
    return bytes(out)


def main(argv):
    out, key = argv[1], argv[2].encode('cp1252')
    args = argv[3:]
    marker = 274
    if args and args[0].startswith('--marker='):
        marker = int(args[0].split('=', 1)[1])
        args = args[1:]
    if len(args) % 3:
        sys.exit('records need NAME1 NAME2 HEXVALUE')
    data = b''
    for i in range(0, len(args), 3):
        name1, name2 = args[i].encode('cp1252'), args[i + 1].encode('cp1252')
        value = bytes.fromhex(args[i + 2])
        header = struct.pack('<I36s36sI', marker, name1, name2, len(value))
        data += scramble(header, key) + scramble(value, key)
    with open(out, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main(sys.argv)
