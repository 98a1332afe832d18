#!/usr/bin/env bash
# Installs what is missing, builds the release tree (the runner and the demo game's data file,
# build/release/game.ios) and starts the runner with the demo game.
# Arguments go to the runner (for example -game PATH to run another data file).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
# Only what playing needs: the runner and the game's data file, not the tests, benchmarks and fuzz
# drivers of the tree. The data file's target exists once the game's art is in the tree.
targets=(runner)
if cmake --build --preset release --target help | grep '^game_data:' >/dev/null; then targets+=(game_data); fi
cmake --build --preset release -j "$(nproc)" --target "${targets[@]}"
named=0
for arg in "$@"; do [ "$arg" = "-game" ] && named=1; done
if [ "$named" = 0 ] && [ ! -f build/release/game.ios ]; then
    echo "play.sh: the runner needs a game data file: build/release/game.ios, or -game PATH." >&2
    echo "play.sh: the demo game's data file is not built yet." >&2
    exit 1
fi
exec build/release/runner "$@"
