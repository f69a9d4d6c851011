#!/bin/bash
# Whole-process costs of tarvelo-cli against programs that do the same job or its floor, each
# pair timed in one hyperfine run (medians of paired runs), and peak memory from
# /usr/bin/time -v. Needs hyperfine and python3; the comparisons with the peer tool run when
# UCON64 names its program (or it is on the PATH as ucon64). The start's floor is
# bench_cpp_hello, a C++ "hello" built with the same flags (when the benchmarks are built).
#
#   bench/cli_whole_process.sh [BUILD_DIR]     (default: build)
#
# The files are made under $TMPDIR (default /tmp) and removed at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

build=${1:-build}
cli=$(realpath "$build/src/cli/tarvelo-cli")
[[ -x $cli ]] || { echo "no $cli: build first" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "hyperfine is needed (apt-get install hyperfine)" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is needed (apt-get install time)" >&2; exit 2; }
peer=${UCON64:-$(command -v ucon64 || true)}
hello=$(realpath "$build/bench/bench_cpp_hello" 2>/dev/null || true)

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvelo-cli-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Images: random game data behind a cartridge header; the GEMS input holds both tables' first
# words over and over (dense near misses, no table); eight games of 8 MiB for the multi build.
python3 - <<'EOF'
import os
def image(name, size):
    with open(name, "wb") as f:
        header = bytearray(os.urandom(0x200))
        header[0x100:0x110] = b"SEGA MEGA DRIVE "
        f.write(header)
        left = size - 0x200
        while left:
            piece = min(left, 1 << 24)
            f.write(os.urandom(piece))
            left -= piece
for mib in (1, 4, 64, 256, 512):
    image(f"{mib}.bin", mib << 20)
with open("dense.bin", "wb") as f:
    f.write(bytes([0x84, 0x02, 0xF9, 0x03]) * (4 << 20))
for i in range(8):
    image(f"game{i}.bin", 8 << 20)
EOF
# Both the program and the anchor read the files from the page cache.
cat ./*.bin >/dev/null

# compare LABEL MEASURED ANCHOR [SHELL]: runs both (without a shell unless SHELL is given, then
# through it with hyperfine's correction for its start), prints their medians and the ratio.
# A checksum found bad exits with 1, which is no failure here.
compare() {
    local label=$1 measured=$2 anchor=$3 shell=${4:-none}
    hyperfine --shell="$shell" --ignore-failure --warmup 3 --min-runs 20 --style none \
        --export-json result.json "$measured" "$anchor" >/dev/null 2>&1
    python3 - "$label" <<'EOF'
import json, sys
a, b = json.load(open("result.json"))["results"]
print(f"{sys.argv[1]}: median {a['median'] * 1e3:.2f} ms / {b['median'] * 1e3:.2f} ms "
      f"({b['command']}) = {a['median'] / b['median']:.2f}x")
EOF
}

# compare_alternating LABEL MEASURED ANCHOR: for starts of a few milliseconds, which the load of
# a busy machine drifts within one run: eight blocks of each in turns, and the median of the
# eight paired ratios.
compare_alternating() {
    local label=$1 measured=$2 anchor=$3 commands=()
    for _ in 1 2 3 4 5 6 7 8; do commands+=("$measured" "$anchor"); done
    hyperfine -N --ignore-failure --warmup 10 --runs 50 --style none \
        --export-json result.json "${commands[@]}" >/dev/null 2>&1
    python3 "$here/paired_ratio.py" "$label" result.json "$anchor" "(median of 8 alternating pairs)"
}

peak_kib() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { print $2 + 0 }'
}

if [[ -x $hello ]]; then
    compare_alternating "--version against a same-flags C++ hello" "$cli --version" "$hello"
    # The same pair counted by callgrind, which the machine's load does not move.
    if command -v valgrind >/dev/null; then
        count() {
            valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
                awk '/Collected/ { print $NF }'
        }
        python3 -c 'import sys; a, b = map(int, sys.argv[1:]); print(f"instructions, --version against the C++ hello: {a:,} / {b:,} = {a / b:.2f}x")' \
            "$(count "$cli" --version)" "$(count "$hello")"
    fi
fi
for mib in 1 4 64 512; do
    compare "checksum ${mib} MiB" "$cli checksum $mib.bin" "cat $mib.bin"
done
if [[ -n $peer ]]; then
    compare_alternating "checksum 1 MiB against the peer" "$cli checksum 1.bin" "$peer --gen 1.bin"
    compare_alternating "--version against the peer" "$cli --version" "$peer --version"
fi
echo "peak memory, checksum 256 MiB: $(peak_kib "$cli" checksum 256.bin) KiB" \
     "(cat: $(peak_kib cat 256.bin) KiB)"
echo "peak memory, checksum 512 MiB: $(peak_kib "$cli" checksum 512.bin) KiB"
compare "gems, 16 MiB of dense near misses" \
    "$cli gems --preset Default dense.bin dense-out.bin" "cp dense.bin dense-copy.bin"
compare "multi, 8 x 8 MiB, swapped" \
    "$cli multi -o multi.bin game0.bin game1.bin game2.bin game3.bin game4.bin game5.bin game6.bin game7.bin" \
    "cat game?.bin > cat.bin" sh
echo "peak memory, multi 8 x 8 MiB: $(peak_kib "$cli" multi -o multi.bin game?.bin) KiB"
