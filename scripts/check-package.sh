#!/usr/bin/env bash
# Builds the Debian package in build-release/ and checks it as a distribution would: lintian shows
# no error and no warning (its info lines are printed), and the AppStream metadata validates
# together with the desktop entry it names.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh lintian appstream
echo "check-package: building and packaging in build-release/"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVELO_BUILD_TESTS=OFF \
      -DTARVELO_BUILD_BENCH=OFF >/dev/null
cmake --build build-release
rm -f build-release/tarvelo_*.deb
(cd build-release && cpack >/dev/null)
deb=(build-release/tarvelo_*.deb)
echo "check-package: lintian ${deb[0]}"
lintian --display-info --fail-on error,warning "${deb[0]}"
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
dpkg-deb -x "${deb[0]}" "$staging"
appstreamcli validate-tree --no-net "$staging"
# The manual must name the helper where the package puts it.
helper=/usr/libexec/tarvelo/tarvelo-cli-dat
if [ ! -x "$staging$helper" ] || ! zcat "$staging/usr/share/man/man1/tarvelo-cli.1.gz" |
     sed 's/\\-/-/g' | grep -qF "$helper"; then
  echo "check-package: tarvelo-cli(1) does not name $helper, where the package has it"
  exit 1
fi
dpkg-deb -f "${deb[0]}" Suggests | grep -qw bash-completion ||
  { echo "check-package: the package does not suggest bash-completion"; exit 1; }
