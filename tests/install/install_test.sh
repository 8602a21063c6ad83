#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks that every file a desktop needs is there
# and valid, and exports the installed demo song with the installed korvella-cli, run from
# elsewhere so that nothing in the build tree can help it.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > /dev/null

files=(
  bin/korvella-cli
  share/korvella/demo/demo.trk
  share/applications/korvella.desktop
  share/mime/packages/korvella.xml
  share/metainfo/io.github.korvella.Korvella.metainfo.xml
  share/man/man1/korvella-cli.1.gz
  share/man/man1/korvella.1.gz
  share/doc/korvella/copyright
  share/icons/hicolor/scalable/apps/korvella.svg
)
for size in 16 32 48 64 128 256; do files+=("share/icons/hicolor/${size}x${size}/apps/korvella.png"); done
# The studio is installed wherever it was built.
[ -x "$build/src/app/korvella" ] && files+=(bin/korvella)
for f in "${files[@]}"; do
  [ -f "$prefix/$f" ] || fail "$f was not installed"
done
# Every data file in the source tree's data folder is installed beside the demo.
for f in "$(dirname "$0")"/../../data/*.kv?; do
  [ -e "$f" ] || continue
  [ -f "$prefix/share/korvella/$(basename "$f")" ] || fail "$(basename "$f") was not installed"
done

work=$(mktemp -d -p "$prefix")
cd "$work"
KORVELLA_CONFIG="$work/none.ini" "$prefix/bin/korvella-cli" --version | grep -q '^korvella-cli [0-9]' ||
  fail "korvella-cli --version"
KORVELLA_CONFIG="$work/none.ini" "$prefix/bin/korvella-cli" export --quiet \
  "$prefix/share/korvella/demo/demo.trk" demo.wav > /dev/null || fail "export of the installed demo"
[ "$(head -c 4 demo.wav)" = "RIFF" ] || fail "the export is not a WAV file"
[ "$(stat -c %s demo.wav)" -gt 100000 ] || fail "the export is too short"

if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$prefix/share/applications/korvella.desktop" || fail "desktop-file-validate"
else
  echo "desktop-file-validate not found (package desktop-file-utils): not checked"
fi
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net --pedantic \
    "$prefix/share/metainfo/io.github.korvella.Korvella.metainfo.xml" || fail "appstreamcli validate"
else
  echo "appstreamcli not found (package appstream): not checked"
fi
if command -v update-mime-database > /dev/null; then
  # The types must compile into a MIME database without complaint.
  out=$(XDG_DATA_DIRS="$prefix/share" update-mime-database "$prefix/share/mime" 2>&1)
  [ -z "$out" ] || fail "update-mime-database: $out"
fi
echo "installed and used from $prefix"
