#!/usr/bin/env bash
# Installs what is missing, builds the release tree and starts the runner with the demo game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec build/release/runner "$@"
