#!/bin/bash
# The window's start-up, from the process's start to its first paint, against a minimal Qt
# window with a list (bench_minimal_window), both timed as whole processes by hyperfine (medians
# of paired runs): in an empty folder, and in a folder of 100,000 entries. Both programs run on
# the platform that QT_QPA_PLATFORM names (offscreen unless set), and their peak memory comes
# from /usr/bin/time -v.
#
#   bench/window_start.sh [BUILD_DIR]     (default: build)
set -euo pipefail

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

compare() {
    local label=$1 measured=$2 anchor=$3
    hyperfine -N --warmup 3 --min-runs 30 --style none --export-json "$work/result.json" \
        "$measured" "$anchor" >/dev/null 2>&1
    python3 - "$label" "$work/result.json" <<'EOF2'
import json, sys
a, b = json.load(open(sys.argv[2]))["results"]
print(f"{sys.argv[1]}: median {a['median'] * 1e3:.2f} ms / {b['median'] * 1e3:.2f} ms "
      f"(minimal Qt window) = {a['median'] / b['median']:.2f}x")
EOF2
}

peak_kib() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { print $2 + 0 }'
}

compare "start-up, empty folder" "$form $work/empty" "$minimal"
compare "start-up, 100,000 entries" "$form $work/huge" "$minimal"
echo "peak memory: window $(peak_kib "$form" "$work/empty") KiB," \
     "minimal window $(peak_kib "$minimal") KiB"
