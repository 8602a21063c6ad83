#!/usr/bin/env bash
# Installs what is missing, builds Korvella and runs it on the bundled demo song.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j "$(nproc)"
song=build/demo/demo.trk
./build/src/cli/korvella-cli info "$song"
