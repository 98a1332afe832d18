#!/usr/bin/env bash
# Installs what is missing, builds the release tree (the runner and the demo game's data file,
# build/release/game.ios) and starts the runner with the demo game.
# Arguments go to the runner (for example -game PATH to run another data file).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
# Only what playing needs: the runner and the game's data file, not the tests, benchmarks and fuzz
# drivers of the tree.
cmake --build --preset release -j "$(nproc)" --target runner game_data
exec build/release/runner "$@"
