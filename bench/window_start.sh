#!/bin/bash
# The window's start-up, from the process's start to its first paint, against a minimal Qt
# window with a list (bench_minimal_window), both timed as whole processes by hyperfine (medians
# of paired runs): in an empty folder, and in a folder of 100,000 entries, whose start is also
# set against the minimal window's plus the time ls -f takes to read the folder. Both programs
# run on the platform that QT_QPA_PLATFORM names (offscreen unless set); their peak memory comes
# from /usr/bin/time -v, and, where valgrind is installed, the instructions each runs up to its
# first paint from callgrind. Last, the window with 20 DATs of 10,000 games in its DAT folder
# against the window without.
#
#   bench/window_start.sh [BUILD_DIR]     (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

build=$(realpath "${1:-build}")
minimal=$build/bench/bench_minimal_window
form=$build/bench/bench_window_start
[[ -x $minimal && -x $form ]] || { echo "no $minimal or $form: build the benchmarks" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "hyperfine is needed (apt-get install hyperfine)" >&2; exit 2; }
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvelo-start-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty" "$work/huge"
python3 - "$work/huge" <<'EOF2'
import os, sys
folder = sys.argv[1]
for i in range(100000):
    name = f"game{i * 7919 % 1000003:07d}.bin" if i % 200 else f"dir{i:06d}"
    path = os.path.join(folder, name)
    if i % 200:
        open(path, "wb").close()
    else:
        os.mkdir(path)
EOF2

# 20 DATs of 10,000 games each for the DAT folder, which the window loads behind its first paint.
mkdir -p "$work/data/tarvelo/dats" "$work/nodata"
python3 - "$work/data/tarvelo/dats" <<'EOF2'
import hashlib, os, sys
for d in range(20):
    with open(os.path.join(sys.argv[1], "set%02d.dat" % d), "w") as dat:
        dat.write('clrmamepro (\n\tname "Set %d"\n)\n' % d)
        for i in range(10000):
            seed = (d * 10000 + i).to_bytes(4, "little")
            name = "Game Number %d (USA, Europe) (Rev %d)" % (d * 10000 + i, i % 3)
            dat.write('game (\n\tname "%s"\n\trom ( name "%s.md" size %d crc %08x sha1 %s )\n)\n'
                      % (name, name, 131072 << (i % 6), i, hashlib.sha1(seed).hexdigest()))
EOF2

# compare LABEL MEASURED ANCHOR [ANCHOR_NAME]: eight blocks of each in turns, so that a busy machine's drifting
# load falls on both alike; the medians of all runs and the median of the eight paired ratios.
compare() {
    local label=$1 measured=$2 anchor=$3 anchor_name=${4:-minimal Qt window} commands=()
    for _ in 1 2 3 4 5 6 7 8; do commands+=("$measured" "$anchor"); done
    hyperfine -N --warmup 3 --runs 10 --style none --export-json "$work/result.json" \
        "${commands[@]}" >/dev/null 2>&1
    python3 "$here/paired_ratio.py" "$label" "$work/result.json" "$anchor_name"
}

# median_ms COMMAND...: the median of a whole process's time, in milliseconds.
median_ms() {
    hyperfine -N --warmup 3 --runs 30 --style none --export-json "$work/single.json" "$@" \
        >/dev/null 2>&1
    python3 -c 'import json, sys; print("%.2f" % (json.load(open(sys.argv[1]))["results"][0]["median"] * 1e3))' \
        "$work/single.json"
}

# instructions COMMAND...: the instructions a whole process runs, counted by callgrind.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        awk '/Collected/ { print $NF }'
}

peak_kib() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { print $2 + 0 }'
}

compare "start-up, empty folder" "$form $work/empty" "$minimal"
compare "start-up, 100,000 entries" "$form $work/huge" "$minimal"
compare "start-up, 20 DATs of 10,000 games in the DAT folder" \
    "env XDG_DATA_HOME=$work/data $form $work/empty" "env XDG_DATA_HOME=$work/nodata $form $work/empty" \
    "no DAT folder"
# The folder's own cost: reading it, unsorted, as ls -f does.
huge=$(median_ms "$form $work/huge")
minimal_ms=$(median_ms "$minimal")
ls_ms=$(median_ms "ls -f $work/huge")
python3 -c 'import sys; w, m, l = map(float, sys.argv[1:]); print(f"start-up, 100,000 entries: {w:.2f} ms against the minimal window {m:.2f} ms + ls -f {l:.2f} ms = {w / (m + l):.2f}x")' \
    "$huge" "$minimal_ms" "$ls_ms"
if command -v valgrind >/dev/null; then
    a=$(instructions "$form" "$work/empty")
    b=$(instructions "$minimal")
    python3 -c 'import sys; a, b = map(int, sys.argv[1:]); print(f"instructions to the first paint, empty folder: {a:,} / {b:,} (minimal Qt window) = {a / b:.2f}x")' "$a" "$b"
fi
echo "peak memory: window $(peak_kib "$form" "$work/empty") KiB," \
     "minimal window $(peak_kib "$minimal") KiB"
