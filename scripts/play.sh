#!/usr/bin/env bash
# Installs what is missing, builds the release tree and starts the runner with the demo game.
# Arguments go to the runner (for example -game PATH to run another data file).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
# Only what playing needs: the runner, not the tests, benchmarks and fuzz drivers of the tree.
cmake --build --preset release -j "$(nproc)" --target runner
named=0
for arg in "$@"; do [ "$arg" = "-game" ] && named=1; done
if [ "$named" = 0 ] && [ ! -f build/release/game.ios ]; then
    echo "play.sh: the runner needs a game data file: build/release/game.ios, or -game PATH." >&2
    echo "play.sh: the demo game's data file is not built yet." >&2
    exit 1
fi
exec build/release/runner "$@"
