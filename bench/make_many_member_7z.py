#!/usr/bin/env python3
"""Writes a .7z whose LZMA-packed header declares COUNT empty members (a hostile archive).

usage: make_many_member_7z.py COUNT OUT.7z [NAME_UNITS]
"""
import lzma
import struct
import sys
import zlib


def number(value):
    """A number as the 7z header writes it: the first byte's high bits count the bytes after."""
    for extra in range(9):
        if extra == 8 or value < (1 << (7 * (extra + 1))):
            break
    high = value >> (8 * extra)
    first = (0xFF << (8 - extra)) & 0xFF | (high if extra < 8 else 0)
    return bytes([first]) + (value & ((1 << (8 * extra)) - 1)).to_bytes(extra, "little")


def header(count, name_units):
    bits = b"\xff" * ((count + 7) // 8)
    names = (b"x\x00" * name_units + b"\x00\x00") * count  # "xx..x" in UTF-16, a zero unit
    files = number(count)
    for kind, data in ((0x0E, bits), (0x0F, bits), (0x11, b"\x00" + names)):
        files += bytes([kind]) + number(len(data)) + data
    return b"\x01\x05" + files + b"\x00\x00"


def archive(count, name_units=1):
    plain = header(count, name_units)
    dict_size = 1 << 20
    packed = lzma.compress(plain, format=lzma.FORMAT_RAW,
                           filters=[{"id": lzma.FILTER_LZMA1, "dict_size": dict_size}])
    props = bytes([(2 * 5 + 0) * 9 + 3]) + struct.pack("<I", dict_size)
    encoded = (b"\x17" + b"\x06" + number(0) + number(1) + b"\x09" + number(len(packed)) + b"\x00"
               + b"\x07\x0b" + number(1) + b"\x00" + number(1) + b"\x23\x03\x01\x01" + number(5)
               + props + b"\x0c" + number(len(plain)) + b"\x00" + b"\x00")
    start = struct.pack("<QQI", len(packed), len(encoded), zlib.crc32(encoded))
    return (b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<I", zlib.crc32(start)) + start + packed
            + encoded)


if __name__ == "__main__":
    with open(sys.argv[2], "wb") as out:
        out.write(archive(int(sys.argv[1]), int(sys.argv[3]) if len(sys.argv) > 3 else 1))
