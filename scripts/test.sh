#!/usr/bin/env bash
# Builds Tarvelo with its tests and benchmarks (installing what is missing) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
echo "test: configuring and building in build/"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
echo "test: running the tests"
ctest --test-dir build --output-on-failure -j "$(nproc)"
