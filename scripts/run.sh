#!/usr/bin/env bash
# Builds Tarvelo (installing what is missing) and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
echo "run: configuring and building in build/"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target tarvelo
echo "run: starting build/src/app/tarvelo"
exec build/src/app/tarvelo "$@"
