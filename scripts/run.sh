#!/usr/bin/env bash
# Builds Tarvelo (installing what is missing) and starts the program in the folder given, or
# else in the folder this was started from.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
"$repo/scripts/install-deps.sh"
echo "run: configuring and building in $repo/build/"
cmake -S "$repo" -B "$repo/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$repo/build" --target tarvelo
[ $# -gt 0 ] || set -- "$PWD"
echo "run: starting $repo/build/src/app/tarvelo $*"
exec "$repo/build/src/app/tarvelo" "$@"
