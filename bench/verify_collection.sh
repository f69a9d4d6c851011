#!/usr/bin/env bash
# tarvelo-cli verify over a collection of 2,000 images (4 GiB) against sha1sum over the same
# files, on 4 processors and on 1 (taskset), with hyperfine; then the peak memory of one run
# (/usr/bin/time -v). The files stay in the page cache between runs, so both sides are bound
# by their hashing, not by the disk.
#
# Usage: bench/verify_collection.sh [FOLDER]   (default: a new folder under $TMPDIR or /tmp)
#   TARVELO_CLI=path/to/tarvelo-cli   the program to measure (default: build/src/cli/tarvelo-cli)
#   RUNS=N                             runs per command (default 5)
# The collection is made once in FOLDER/collection (kept for the next call): plain, SMD and
# byte-swapped images of 2 MiB of cartridge data each, and a DAT that lists every one.
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${TARVELO_CLI:-$PWD/build/src/cli/tarvelo-cli}
runs=${RUNS:-5}
folder=${1:-$(mktemp -d "${TMPDIR:-/tmp}/tarvelo-verify-bench-XXXXXX")}
command -v hyperfine >/dev/null || { echo "needs hyperfine (apt-get install hyperfine)"; exit 1; }
[ -x "$cli" ] || { echo "no program at $cli: build first"; exit 1; }
[ "$(nproc)" -ge 4 ] || { echo "needs 4 processors"; exit 1; }

if [ ! -f "$folder/collection.dat" ]; then
  echo "making 2,000 images (4 GiB) in $folder/collection"
  python3 - "$folder" <<'PY'
import hashlib, os, random, sys, zlib
root = sys.argv[1]
tree = os.path.join(root, "collection")
size = 2 << 20
rng = random.Random(19)
base = bytearray(rng.randbytes(size))
base[0x100:0x110] = b"SEGA MEGA DRIVE "
games = []
for i in range(2000):
    folder = os.path.join(tree, "set%02d" % (i // 100))
    os.makedirs(folder, exist_ok=True)
    image = bytearray(base)
    image[0x200:0x208] = i.to_bytes(8, "little")  # every game its own digests
    image = bytes(image)
    kind = ("plain", "plain", "plain", "plain", "smd", "swapped")[i % 6]
    if kind == "plain":
        name, data = "game%04d.bin" % i, image
    elif kind == "swapped":
        swapped = bytearray(size)
        swapped[0::2], swapped[1::2] = image[1::2], image[0::2]
        name, data = "game%04d.bin" % i, bytes(swapped)
    else:
        parts = [bytes([size // 16384, 3, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB]) + bytes(502)]
        for b in range(0, size, 16384):
            block = image[b:b + 16384]
            parts.append(block[1::2] + block[0::2])
        name, data = "game%04d.smd" % i, b"".join(parts)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)
    games.append((i, "%08x" % zlib.crc32(image), hashlib.sha1(image).hexdigest()))
with open(os.path.join(root, "collection.dat"), "w") as dat:
    dat.write('<?xml version="1.0"?>\n<datafile><header><name>Bench</name></header>\n')
    for i, crc, sha1 in games:
        dat.write('<game name="Game %04d"><rom name="Game %04d.md" size="%d" crc="%s" sha1="%s"/>'
                  '</game>\n' % (i, i, size, crc, sha1))
    dat.write("</datafile>\n")
PY
fi

cd "$folder"
verify="$cli verify --dat collection.dat -r collection"
sha1="find collection -type f -print0 | sort -z | xargs -0 sha1sum"
# Every image must be found, or the timing would measure something else.
$verify | grep -c ': OK ' | grep -qx 2000 || { echo "verify did not find all 2,000 images"; exit 1; }

for cpus in 0-3 0; do
  hyperfine --style basic --warmup 1 --runs "$runs" --export-json "times-$cpus.json" \
    -n "verify (cpus $cpus)" "taskset -c $cpus $verify > /dev/null" \
    -n "sha1sum (cpus $cpus)" "taskset -c $cpus sh -c '$sha1 > /dev/null'"
done
python3 - <<'PY'
import json
for cpus, label in (("0-3", "4 processors"), ("0", "1 processor")):
    results = json.load(open("times-%s.json" % cpus))["results"]
    verify, sha1 = results[0]["median"], results[1]["median"]
    print("%s: verify median %.3f s, sha1sum median %.3f s, verify / sha1sum = %.2fx"
          % (label, verify, sha1, verify / sha1))
PY
/usr/bin/time -v taskset -c 0-3 $verify 2>&1 >/dev/null | \
  sed -n 's/^\tMaximum resident set size (kbytes): /verify peak memory (4 processors): /p' | \
  awk '{ printf "%s %.1f MiB\n", substr($0, 1, index($0, ":")), $NF / 1024 }'
