#!/usr/bin/env bash
# Peak memory and time of verify on 7z archives whose listing declares many empty members.
# Usage: bench/hostile_7z.sh [path/to/tarvelo-cli]   (default: build/src/cli/tarvelo-cli)
set -euo pipefail
cli=${1:-build/src/cli/tarvelo-cli}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'game (\n name One\n rom ( name One.bin size 4 crc 00000000 )\n)\n' > "$work/one.dat"
# count, name units: the most entries allowed with names filling the listing, then beyond.
for archive in "200000 150" "1000000 1" "10000000 1"; do
  read -r count units <<< "$archive"
  python3 "$here/make_many_member_7z.py" "$count" "$work/a.7z" "$units"
  size=$(stat -c %s "$work/a.7z")
  /usr/bin/time -f '%e s, %M KB maximum resident' "$cli" verify --dat "$work/one.dat" \
    "$work/a.7z" > /dev/null 2> "$work/err" || true
  echo "$count members (names of $units units), $size bytes: $(tail -n 1 "$work/err")"
  head -n -1 "$work/err" | grep -v '^Command exited' | sed 's/^/    /' || true
done
