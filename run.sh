#!/usr/bin/env bash
# Installs what is missing, builds Korvella and runs it on the bundled demo song: the studio
# window where there is a display, otherwise the demo is exported to demo.wav with its MIDI
# tracks played by the built-in General MIDI synth.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j "$(nproc)"
song=build/demo/demo.trk
app=build/src/app/korvella
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -x "$app" ]]; then
  exec "$app" "$song"
fi
./build/src/cli/korvella-cli export "$song" demo.wav --midi
echo "The demo song is in $(pwd)/demo.wav"
