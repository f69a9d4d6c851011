#!/usr/bin/env bash
# What a big DAT costs tarvelo-cli: the peak memory of a verify run over the peak of the same run
# with a DAT of one game (/usr/bin/time), per game, and the time of the run (hyperfine), for DATs
# of 100,000 and 1,000,000 games in both formats. With BEFORE naming another build's
# tarvelo-cli, both programs are timed in one hyperfine run and the ratio printed.
#
# Usage: bench/dat_memory.sh [FOLDER]   (default: a new folder under $TMPDIR or /tmp)
#   TARVELO_CLI=path/to/tarvelo-cli   the program to measure (default: build/src/cli/tarvelo-cli)
#   BEFORE=path/to/tarvelo-cli        a program to compare with (optional)
#   GAMES="100000 1000000"            the DAT sizes
#   RUNS=N                             runs per command (default 3)
# The DATs are made once in FOLDER (kept for the next call), shaped as console DATs are: long
# names with regions, every digest.
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${TARVELO_CLI:-$PWD/build/src/cli/tarvelo-cli}
before=${BEFORE:-}
games=${GAMES:-100000 1000000}
runs=${RUNS:-3}
folder=${1:-$(mktemp -d "${TMPDIR:-/tmp}/tarvelo-dat-memory-XXXXXX")}
command -v hyperfine >/dev/null || { echo "needs hyperfine (apt-get install hyperfine)"; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)"; exit 1; }
[ -x "$cli" ] || { echo "no program at $cli: build first"; exit 1; }

python3 - "$folder" 1 $games <<'PY'
import hashlib, os, sys, zlib
folder = sys.argv[1]
for count in map(int, sys.argv[2:]):
    xml_path = os.path.join(folder, "games-%d.xml" % count)
    text_path = os.path.join(folder, "games-%d.dat" % count)
    if os.path.exists(xml_path) and os.path.exists(text_path):
        continue
    with open(xml_path + ".part", "w") as xml, open(text_path + ".part", "w") as text:
        xml.write('<?xml version="1.0"?>\n<datafile>\n\t<header>\n\t\t<name>Bench</name>\n'
                  '\t\t<version>1</version>\n\t</header>\n')
        text.write('clrmamepro (\n\tname "Bench"\n\tversion 1\n)\n\n')
        for i in range(count):
            seed = i.to_bytes(4, "little")
            crc = "%08x" % zlib.crc32(seed)
            md5 = hashlib.md5(seed).hexdigest()
            sha1 = hashlib.sha1(seed).hexdigest()
            sha256 = hashlib.sha256(seed).hexdigest()
            name = "Game Number %d (USA, Europe) (Rev %d)" % (i, i % 3)
            size = 131072 << (i % 6)
            xml.write('\t<game name="%s">\n\t\t<description>%s</description>\n\t\t<rom name="%s.md" '
                      'size="%d" crc="%s" md5="%s" sha1="%s" sha256="%s" status="verified"/>\n'
                      '\t</game>\n' % (name, name, name, size, crc, md5, sha1, sha256))
            text.write('game (\n\tname "%s"\n\tdescription "%s"\n\trom ( name "%s.md" size %d crc %s '
                       'md5 %s sha1 %s sha256 %s flags verified )\n)\n\n'
                       % (name, name, name, size, crc, md5, sha1, sha256))
        xml.write("</datafile>\n")
    os.rename(xml_path + ".part", xml_path)
    os.rename(text_path + ".part", text_path)
PY

cd "$folder"
printf 'abc' > image.bin
peak() {  # the peak resident set in KiB of one verify run of program $1 against DAT $2
  { /usr/bin/time -f "%M" "$1" verify --dat "$2" image.bin 2>&1 >/dev/null || true; } | tail -n 1
}
for program in "$cli" $before; do
  [ "$program" = "$cli" ] && label=measured || label=before
  for format in dat xml; do
    base=$(peak "$program" "games-1.$format")
    for count in $games; do
      kib=$(peak "$program" "games-$count.$format")
      python3 -c "import sys; c, b, k = map(int, sys.argv[1:4]); print('%s %s %d games: %.1f MB over the start, %.0f bytes per game' % (sys.argv[4], sys.argv[5], c, (k - b) * 1024 / 1e6, (k - b) * 1024 / c))" \
        "$count" "$base" "$kib" "$label" "$format"
    done
  done
done

for count in $games; do
  for format in dat xml; do
    args=(-n "measured $format $count" "$cli verify --dat games-$count.$format image.bin")
    [ -n "$before" ] && args+=(-n "before $format $count" "$before verify --dat games-$count.$format image.bin")
    hyperfine --style basic -i --warmup 1 --runs "$runs" --export-json "times-$format-$count.json" "${args[@]}" >/dev/null 2>&1
    python3 - "times-$format-$count.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
line = ", ".join("%s median %.3f s" % (r["command"], r["median"]) for r in results)
if len(results) == 2:
    line += ", measured / before = %.2fx" % (results[0]["median"] / results[1]["median"])
print(line)
PY
  done
done
