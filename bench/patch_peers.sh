#!/bin/bash
# Patch making and applying against peers, each pair of commands timed in one hyperfine run
# (medians), patch sizes as written, and peak memory from /usr/bin/time -v. Needs hyperfine and
# python3; the comparisons run with the peers that are there: FLIPS names a Flips program
# (else `flips` on the PATH) and XDELTA3 Debian's xdelta3 (else `xdelta3` on the PATH). Neither
# is needed by the tests.
#
#   bench/patch_peers.sh [BUILD_DIR]     (default: build)
#
# The games are made under $TMPDIR (default /tmp) and removed at the end: 4 MiB pairs with 2,000
# scattered edits, a 576 KiB expansion that also moves a block, a single 37-byte insertion, and
# a 32 MiB pair with edits and an insertion.
set -euo pipefail

build=${1:-build}
cli=$(realpath "$build/src/cli/tarvelo-cli")
[[ -x $cli ]] || { echo "no $cli: build first" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "hyperfine is needed (apt-get install hyperfine)" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is needed (apt-get install time)" >&2; exit 2; }
flips=${FLIPS:-$(command -v flips || true)}
xdelta=${XDELTA3:-$(command -v xdelta3 || true)}

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvelo-patch-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Games that look like games: stretches of code-like random bytes, tiles repeated with small
# changes, and runs of padding, behind a cartridge header.
python3 - <<'PY'
import os, random
random.seed(26)

def game(size):
    out = bytearray()
    chunks = []
    while len(out) < size:
        kind = random.random()
        if kind < 0.5 or not chunks:
            chunk = bytearray(os.urandom(4096))
        elif kind < 0.8:
            chunk = bytearray(random.choice(chunks))
            for _ in range(random.randrange(1, 40)):
                chunk[random.randrange(4096)] = random.randrange(256)
        else:
            chunk = bytearray([random.choice((0x00, 0xFF))]) * 4096
        chunks.append(bytes(chunk))
        out += chunk
    del out[size:]
    out[0x100:0x110] = b"SEGA MEGA DRIVE "
    return out

def edited(source, count):
    target = bytearray(source)
    for _ in range(count):
        target[random.randrange(0x200, len(target))] = random.randrange(256)
    return target

def save(name, data):
    with open(name, "wb") as f:
        f.write(data)

small = game(4 << 20)
save("orig4.bin", small)
save("edits4.bin", edited(small, 2000))
# The block at 1 MiB moves into the new space; where it stood is padding now.
block = small[1 << 20:(1 << 20) + (256 << 10)]
expanded = bytearray(small)
expanded[1 << 20:(1 << 20) + (256 << 10)] = b"\xff" * (256 << 10)
expanded += os.urandom(320 << 10) + block
save("expand4.bin", expanded)
save("insert4.bin", small[:1 << 20] + os.urandom(37) + small[1 << 20:])
large = game(32 << 20)
save("orig32.bin", large)
large_target = edited(large, 16000)
save("edits32.bin", large_target[:8 << 20] + os.urandom(37) + large_target[8 << 20:])
PY
cat ./*.bin >/dev/null

# time LABEL COMMAND ANCHOR: both in one hyperfine run; prints the medians and the ratio.
compare() {
    local label=$1 measured=$2 anchor=$3 runs=$4
    hyperfine -N --warmup 1 --min-runs "$runs" --style none --export-json result.json \
        "$measured" "$anchor" >/dev/null 2>&1
    python3 - "$label" <<'PY'
import json, sys
a, b = json.load(open("result.json"))["results"]
print(f"{sys.argv[1]}: median {a['median'] * 1e3:.1f} ms / {b['median'] * 1e3:.1f} ms "
      f"({b['command'].split()[0].rsplit('/', 1)[-1]}) = {a['median'] / b['median']:.2f}x")
PY
}

peak_kib() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { print $2 + 0 }'
}

size() { stat -c %s "$1"; }

for pair in edits4 expand4 insert4 edits32; do
    orig=orig4.bin
    runs=10
    if [[ $pair == *32 ]]; then orig=orig32.bin; runs=3; fi
    ours="$cli diff -f -o ours-$pair.bps $orig $pair.bin"
    if [[ -n $flips ]]; then
        compare "bps $pair" "$ours" "$flips --create --bps-delta $orig $pair.bin flips-$pair.bps" "$runs"
    else
        hyperfine -N --warmup 1 --min-runs "$runs" --style basic "$ours"
    fi
    sizes="bps $pair sizes: ours $(size ours-$pair.bps) bytes"
    [[ -n $flips ]] && sizes+=", flips $(size flips-$pair.bps) bytes"
    if [[ -n $xdelta ]]; then
        "$xdelta" -9 -e -f -s "$orig" "$pair.bin" "xdelta-$pair.vcdiff"
        sizes+=", xdelta3 -9 $(size xdelta-$pair.vcdiff) bytes"
    fi
    echo "$sizes"
    memory=$(peak_kib $ours)
    games=$(( ($(size $orig) + $(size $pair.bin)) / 1024 ))
    echo "bps $pair peak memory: $memory KiB for games of $games KiB = $(python3 -c "print(f'{$memory / $games:.2f}')")x"
    compare "patch $pair" "$cli patch -f -o applied-$pair.bin $orig ours-$pair.bps" \
        "cp $pair.bin copied-$pair.bin" "$runs"
    # The program syncs what it writes before it names it; cp does not. dd with conv=fsync does.
    compare "patch $pair, synced copy" "$cli patch -f -o applied-$pair.bin $orig ours-$pair.bps" \
        "dd if=$pair.bin of=synced-$pair.bin bs=4M conv=fsync status=none" "$runs"
    cmp -s "applied-$pair.bin" "$pair.bin" || { echo "patch $pair: the result differs" >&2; exit 1; }
done
