#!/bin/sh
# ctest starts every test program through this: a home, data, configuration, cache and
# runtime folder of its own, removed afterwards, so that no test reads or changes the
# user's trash, settings or caches.
home=$(mktemp -d "${TMPDIR:-/tmp}/tarvelo-test-home.XXXXXX") || exit 1
trap 'chmod -R u+rwx "$home" 2>/dev/null; rm -rf "$home"' EXIT
trap 'exit 143' HUP INT TERM
mkdir -m 700 "$home/data" "$home/config" "$home/cache" "$home/runtime" || exit 1
HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
  XDG_RUNTIME_DIR=$home/runtime
export HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
"$@"
