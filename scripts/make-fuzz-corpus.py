#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets to fuzz/corpus/<target>/.

The seeds are small made-up inputs that lead each target to its interesting paths at once
(a whole cartridge header, a GEMS table at an odd offset, a complete SMD block...); the fuzzer
finds the rest. Run it again after changing an input format; it replaces the seeds it writes.
"""

import gzip
import io
import lzma
import pathlib
import shutil
import struct
import zipfile
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent / "fuzz" / "corpus"

# The GEMS tables of scale 1 as the driver stores them.
FM_TABLE = [644, 682, 723, 766, 811, 859, 910, 965, 1022, 1083, 1147, 1215, 1288]
PSG_TABLE = [
    1017, 960, 906, 855, 807, 762, 719, 679, 641, 605, 571, 539, 508, 480, 453, 428,
    404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170,
    160, 151, 143, 135, 127, 120, 113, 107, 101, 95, 90, 85, 80, 76, 71, 67,
    64, 60, 57, 53, 50, 48, 45, 42, 40, 38, 36, 34, 32, 30, 28, 27,
]


def words(values):
    return b"".join(struct.pack("<H", v & 0xFFFF) for v in values)


def write(target, name, data):
    folder = ROOT / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(bytes(data))


def rom_header(modem=b" " * 12, memo=b" " * 40):
    image = bytearray(512)
    image[0x100:0x110] = b"SEGA MEGA DRIVE "
    image[0x110:0x120] = b"(C)SEGA 1991.APR"
    image[0x120:0x150] = b"TEST GAME".ljust(48)
    image[0x150:0x180] = "ﾃｽﾄ".encode("shift_jis").ljust(48)
    image[0x180:0x18E] = b"GM 00001009-00"
    image[0x18E:0x190] = b"\x12\x34"
    image[0x190:0x1A0] = b"J6".ljust(16)
    image[0x1A0:0x1A8] = struct.pack(">II", 0, 0xFFFFF)
    image[0x1BC:0x1C8] = modem
    image[0x1C8:0x1F0] = memo
    image[0x1F0:0x200] = b"JUE".ljust(16)
    return image


def header_readers():
    write("header_readers", "empty", b"")
    write("header_readers", "smd-one-byte", b"\x08")
    write("header_readers", "smd-split", b"\x00\x03\xff")
    write("header_readers", "cut-in-title", rom_header()[:0x130])
    write("header_readers", "cut-in-checksum", rom_header()[:0x18F])
    write("header_readers", "one-short", rom_header()[:511])
    write("header_readers", "header-only", rom_header())
    write("header_readers", "odd-length", rom_header() + b"\x01\x02\x03")
    modem = rom_header(modem=b"MOSEGA05.1  ", memo=b"memo\r\nline\x00\xff".ljust(40))
    write("header_readers", "modem-and-body", modem + bytes(range(256)) * 2)


def provider_integers(values):
    """Integers as FuzzedDataProvider takes them from the end of the input, in that order."""
    consumed = b""
    for value, size, signed in values:
        offset = 1 << (8 * size - 1) if signed else 0
        consumed += (value + offset).to_bytes(size, "big")
    return consumed[::-1]


def provider_strings(fields):
    """Strings as ConsumeRandomLengthString reads them: a backslash and another byte end one."""
    return b"".join(f.replace(b"\\", b"\\\\") + b"\\ " for f in fields)


def header_text():
    def seed(name, fields, numbers, rest=b""):
        write("header_text", name, provider_strings(fields) + rest + provider_integers(numbers))

    # HdrCrc, FileCrc, RomStart, RomEnd, RomSize, FileSize, then the SMD record.
    numbers = [(0x1234, 2, False), (0x0402, 2, False), (0, 4, True), (0xFFFFF, 4, True),
               (1 << 20, 4, True), (515, 4, True), (8, 4, True), (1, 1, False),
               (8 * 16384 + 512, 4, True), (131584, 4, True)]
    typical = [b"SEGA MEGA DRIVE ", b"(C)SEGA 1991.APR", b"TEST GAME".ljust(48),
               "ﾃｽﾄ　ゲーム".encode("shift_jis").ljust(48), b"GM", b" 00001009-0", b"J6KP".ljust(16),
               b"MOSEGA05.1  ", b"memo".ljust(40), b"JUE".ljust(16)]
    seed("typical", typical, numbers)
    odd = [b"", b"S", b"\r\n", b"\r", b"G", b"\n\x00", b"JJ", b"MO", b"MOSEG", b"\x81"]
    negative = [(0xFFFF, 2, False), (0, 2, False), (-1, 4, True), (-2147483648, 4, True),
                (-2147483648, 4, True), (-1, 4, True), (-5, 4, True), (0, 1, False),
                (2147483647, 4, True), (-2147483648, 4, True)]
    seed("odd-lengths", odd, negative)
    seed("shift-jis-and-latin1", [b"\x82\xa0\x83\x41\xe0\x41\xe0", b"\xa1\xdf\x80\x9f\xa0\xff"],
         numbers, rest=b"\x81\x40\r\n\x7f\x00\xef\xfc\xea")


def pitch_tables():
    # Selector numbers of the special scales in fuzz/pitch_tables.cpp.
    one, two, half, zero, minus_one, inf, nan = 0, 1, 2, 3, 5, 13, 15
    fm, psg = words(FM_TABLE), words(PSG_TABLE)
    write("pitch_tables", "fm-exact", bytes([one, one]) + fm)
    write("pitch_tables", "both-odd-offset", bytes([two, half]) + b"\x07" + fm + b"\x00" * 3 + psg)
    off_by_one = words([1016] + PSG_TABLE[1:])
    write("pitch_tables", "psg-low-byte-off", bytes([zero, zero]) + off_by_one + fm)
    write("pitch_tables", "twice", bytes([inf, nan]) + (fm + psg) * 2)
    raw = b"\xff" + struct.pack("<d", 1.5)
    write("pitch_tables", "raw-scale", raw + bytes([minus_one]) + b"\x00" * 300 + psg + fm)
    scaled = words([v * 2 for v in FM_TABLE])
    write("pitch_tables", "near-miss", bytes([one, one]) + scaled + fm[:-1] + b"\x09")


def smd_convert():
    def seed(name, flags, blocks, image, length):
        growth = max(0, length - len(image))
        head = bytes([flags]) + struct.pack("<i", blocks) + growth.to_bytes(3, "little")
        write("smd_convert", name, head + image)

    header = bytearray(512)
    header[0:3] = b"\x01\x03\x00"
    body = bytes((i * 13) & 0xFF for i in range(64))
    seed("one-block", 0, 1, header + body, 512 + 16384)
    seed("short-upper-case", 1 | 8, 2, header + body, 512 + 16384 + 8192)
    seed("two-points-no-blocks", 2, 0, header + body, 512)
    seed("no-extension-negative", 3 | 8, -1, header + body, 512 + 16384)
    seed("onto-itself", 4, 1, header + body, 512 + 16384)
    seed("huge-count-short-header", 0, 0x7FFFFFFF, b"\x00\x03\xff", 100)
    # Room for 20000 bytes: the second block's write finds the disk full.
    seed("disk-full-second-block", 16 | 8 | (4 << 5), 2, header + body, 512 + 2 * 16384)


def multi_layout():
    def seed(name, mode, n, m, s, sizes):
        values = struct.pack("<qqq", n, m, s) + b"".join(struct.pack("<q", f) for f in sizes)
        write("multi_layout", name, bytes([mode]) + values)

    mib = 1 << 20
    seed("one-game", 0, 1, 524288, 0, [524288])
    seed("two-games", 0, 2, mib, 1, [mib, 524288])
    seed("ten-games", 0, 10, 3 * mib, 3, [3 * mib] * 9 + [mib])
    seed("hundred-games", 0, 100, 65536, 99, [65536] * 100)
    seed("tiny-game", 0, 1, 8192, 0, [8192])
    seed("unread-games", 0, 4, mib, -1, [mib])
    seed("negative", 0, -1, -5, -2, [-1])
    seed("huge", 0, 1 << 62, 1 << 40, 1 << 62, [1 << 41, -(1 << 63)])
    seed("folded", 15, 12345, 987654321, 7, [5, 1 << 30, -3])


DAT_XML = b"""<?xml version="1.0"?>
<!DOCTYPE datafile PUBLIC "-//Logiqx//DTD ROM Management Datafile//EN" "datafile.dtd">
<datafile>
	<header><name>Sega - Mega Drive</name><version>1</version></header>
	<game name="Alpha (World)"><description>Alpha &amp; Co</description>
		<rom name="Alpha (World).md" size="524288" crc="0a1b2c3d" md5="900150983cd24fb0d6963f7d28e17f72" sha1="a9993e364706816aba3e25717850c26c9cd0d89d" status="verified"/>
	</game>
	<machine name="Beta"><rom name="Beta.bin" size="3" crc="352441c2" status="baddump"/><rom name="x" status="nodump"/></machine>
</datafile>
"""

DAT_TEXT = b"""clrmamepro (
	name "Sega - Mega Drive"
	version 1
)

game (
	name "Alpha (World)"
	description "Alpha (World)"
	rom ( name "Alpha (World).md" size 524288 crc 0a1b2c3d sha1 a9993e364706816aba3e25717850c26c9cd0d89d flags verified )
)

game ( name Beta rom ( name Beta.bin size 3 crc 352441c2 status baddump ) disk ( name d ) )
"""


def dat_readers():
    # Byte 0: bit 0 the XML reader, bit 1 detect the format.
    write("dat_readers", "xml", b"\x01" + DAT_XML)
    write("dat_readers", "xml-detected", b"\x02" + DAT_XML)
    write("dat_readers", "text", b"\x00" + DAT_TEXT)
    write("dat_readers", "text-detected", b"\x02" + DAT_TEXT)
    write("dat_readers", "xml-broken", b"\x01" + DAT_XML[: len(DAT_XML) // 2])
    write("dat_readers", "text-unclosed", b"\x00" + DAT_TEXT[:-3])
    write("dat_readers", "xml-entities",
          b"\x01<!DOCTYPE d [<!ENTITY a \"x\"><!ENTITY b \"&a;&a;\">]><datafile>"
          b"<game name=\"&b;\"><rom name=\"r\" size=\"1\" crc=\"1\"/></game></datafile>")


def archive_reader():
    # Byte 0 picks the name: 0 .zip, 1 .7z, 2 .gz.
    plain = bytes(rom_header()) + bytes((i * 7 + 3) & 0xFF for i in range(16384 - 512))
    smd = bytearray(512)
    smd[0], smd[1], smd[8], smd[9] = 1, 3, 0xAA, 0xBB
    smd += plain[1::2] + plain[0::2]
    for method, label in ((zipfile.ZIP_STORED, "stored"), (zipfile.ZIP_DEFLATED, "deflated")):
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", method) as archive:
            # A fixed date, so that the seeds come out the same on every run.
            for name, data in (("game.bin", plain), ("dir/game.smd", bytes(smd)),
                               ("readme.txt", b"text")):
                archive.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), data, method)
        write("archive_reader", "zip-" + label, b"\x00" + buffer.getvalue())
    write("archive_reader", "gz", b"\x02" + gzip.compress(plain, mtime=0))
    # The start of a 7z archive: signature, version and a start header pointing nowhere.
    write("archive_reader", "7z-signature",
          b"\x01" + b"7z\xbc\xaf\x27\x1c\x00\x04" + bytes(24))
    # Three empty members, their listing as it stands and packed with LZMA as 7z tools pack it.
    bits = b"\xe0"
    listing = b"\x01\x05\x03" + b"\x0e\x01" + bits + b"\x0f\x01" + bits
    names = "a.bin\0b.bin\0c.bin\0".encode("utf-16-le")
    listing += b"\x11" + bytes([1 + len(names)]) + b"\x00" + names + b"\x00\x00"
    packed = lzma.compress(listing, format=lzma.FORMAT_RAW,
                           filters=[{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16}])
    encoded = (b"\x17\x06\x00\x01\x09" + bytes([len(packed)]) + b"\x00\x07\x0b\x01\x00\x01"
               b"\x23\x03\x01\x01\x05\x5d" + struct.pack("<I", 1 << 16) + b"\x0c"
               + bytes([len(listing)]) + b"\x00\x00")
    for label, body, header in (("plain", b"", listing), ("packed", packed, encoded)):
        start = struct.pack("<QQI", len(body), len(header), zlib.crc32(header))
        write("archive_reader", "7z-listing-" + label,
              b"\x01" + b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<I", zlib.crc32(start))
              + start + body + header)


def multi_writer():
    def seed(name, fix, swap, old, fills, room, slot, games):
        numbers = [(fix, 1, False), (swap, 1, False), (old, 1, False), (fills, 1, False),
                   (room, 2, False), (slot + 1, 2, False), (len(games) - 1, 1, False)]
        front = b""
        for smd, missing, data in games:
            numbers += [(smd, 1, False), (0 if missing else 1, 1, False), (len(data), 2, False)]
            front += data
        write("multi_writer", name, front + provider_integers(numbers))

    game = rom_header() + bytes(range(256)) * 2
    small = rom_header() + b"\x11" * 88
    seed("two-games-swapped", 0, 1, 1, 0, 0, len(game), [(0, 0, game), (0, 0, small)])
    seed("fix-crc-full-disk", 1, 0, 1, 1, 700, len(game), [(0, 0, game), (0, 0, game)])
    seed("missing-game-no-old", 1, 1, 0, 0, 0, 600, [(0, 0, small), (0, 1, game), (0, 0, small)])
    seed("smd-odd-slot", 1, 1, 0, 0, 0, 601, [(1, 0, game), (0, 0, small[:601])])
    seed("too-short", 0, 1, 1, 0, 0, 512, [(0, 0, game), (0, 0, b"\x00" * 300)])


def gems_fix_run():
    # Scales come as integers of the provider; 0 and the largest value stand at both ends.
    def seed(name, image, checksum, onto, old, fills, room):
        numbers = [(1 << 63, 8, False), (1 << 62, 8, False), (checksum, 1, False), (onto, 1, False),
                   (old, 1, False), (fills, 1, False), (room, 2, False)]
        write("gems_fix_run", name, image + provider_integers(numbers))

    image = rom_header() + b"\x00" + words(FM_TABLE) + b"\x00" * 16 + words(PSG_TABLE)
    seed("tables-new-output", image, 1, 0, 0, 0, 0)
    seed("onto-input-full-disk", image, 1, 1, 0, 1, 300)
    seed("old-output-full-disk", image, 0, 0, 1, 1, 1000)
    seed("short-no-checksum-room", image[:0x180], 1, 0, 1, 0, 0)


def checksum_repair():
    game = rom_header() + bytes(range(256)) * 2
    for change, name in enumerate(["unchanged", "touched", "truncated", "grown", "replaced",
                                   "other-record"]):
        write("checksum_repair", name, game + provider_integers([(change, 1, False),
                                                                 (0x150, 2, False)]))
    write("checksum_repair", "header-only", rom_header() + provider_integers([(0, 1, False)]))


def cli_args():
    for name, args in [
        ("options-and-operands", [b"--fix", b"a.bin", b"-o", b"out.bin", b"--dat=x.dat", b"b"]),
        ("joined-values", [b"-oout.bin", b"--output=o", b"--dat", b"1", b"--dat", b"2"]),
        ("double-dash", [b"--json", b"--", b"--fix", b"-", b"-o"]),
        ("mistakes", [b"--nope", b"-o", b"--fix", b"--fix", b"-x", b"--json=1"]),
    ]:
        write("cli_args", name, b"\x00".join(args))


def cli_json():
    for name, text in [
        ("plain", b"roms/game.bin"),
        ("controls", b"new\nline\x1b[31m\ttab\x7f.bin"),
        ("latin1-and-c1", b"caf\xe9 \x9b\xc2\x9b.bin"),
        ("utf8", "ゲーム €.bin".encode()),
    ]:
        write("cli_json", name, provider_strings([text, b"TITLE\x00\xff"]) +
              provider_integers([(0x1234, 2, False), (5, 4, True)]))


def number(value):
    """A number as BPS and UPS store it."""
    out = bytearray()
    while True:
        low = value & 0x7F
        value >>= 7
        if value == 0:
            out.append(low | 0x80)
            return bytes(out)
        out.append(low)
        value -= 1


def fuzz_source(size):
    """The source the patch targets give a patch of this source size."""
    return bytes((i * 31 + 7) & 0xFF for i in range(size))


def footer(body, source, target):
    patch = body + struct.pack("<II", zlib.crc32(source), zlib.crc32(target))
    return patch + struct.pack("<I", zlib.crc32(patch))


def patch_readers():
    # Byte 0 asks the target to make the footer's CRC32s right; the rest follows the magic.
    write("ips_patch", "data-run-truncate",
          b"\x01" + b"\x00\x00\x01\x00\x02AB" + b"\x00\x00\x08\x00\x00\x00\x10\xee" + b"EOF" +
          b"\x00\x00\x20")
    write("ips_patch", "grow", b"\x00" + b"\x00\x10\x00\x00\x01Z" + b"EOF")
    write("ips_patch", "cut", b"\x00" + b"\x00\x00\x01\x00\x09AB")
    source = fuzz_source(64)
    target = source[:16] + b"XYXYXYXY" + source[40:48] + source[0:8]
    actions = (number((16 - 1) << 2 | 0) + number((2 - 1) << 2 | 1) + b"XY" +
               number((6 - 1) << 2 | 3) + number(16 << 1) + number((8 - 1) << 2 | 2) +
               number(40 << 1) + number((8 - 1) << 2 | 2) + number(48 << 1 | 1))
    body = b"BPS1" + number(64) + number(len(target)) + number(4) + b"meta" + actions
    write("bps_patch", "every-action", b"\x01" + footer(body, source, target)[4:])
    write("bps_patch", "cut", b"\x00" + body[4:12])
    ups_target = bytearray(source[:48])
    ups_target[3] ^= 0x55
    ups_target[40] ^= 0x01
    ups_body = (b"UPS1" + number(64) + number(48) + number(3) + b"\x55\x00" + number(35) +
                b"\x01\x00")
    write("ups_patch", "two-records", b"\x01" + footer(ups_body, source, bytes(ups_target))[4:])
    write("ups_patch", "cut", b"\x00" + ups_body[4:9])


def patch_encoders():
    game = bytes(range(256)) * 8
    write("patch_encoders", "insertion", struct.pack("<H", len(game)) + b"\x00" + game +
          game[:1000] + b"NEW" + game[1000:])
    write("patch_encoders", "edits", struct.pack("<H", 600) + b"\x01" + game[:600] + b"\xff" * 40)


def main():
    for target in ("header_readers", "header_text", "pitch_tables", "smd_convert", "multi_layout",
                   "dat_readers", "archive_reader", "multi_writer", "gems_fix_run", "checksum_repair",
                   "cli_args", "cli_json", "ips_patch", "bps_patch", "ups_patch", "patch_encoders"):
        shutil.rmtree(ROOT / target, ignore_errors=True)
    header_readers()
    header_text()
    pitch_tables()
    smd_convert()
    multi_layout()
    dat_readers()
    archive_reader()
    multi_writer()
    gems_fix_run()
    checksum_repair()
    cli_args()
    cli_json()
    patch_readers()
    patch_encoders()


if __name__ == "__main__":
    main()
