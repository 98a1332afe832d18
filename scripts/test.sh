#!/usr/bin/env bash
# Installs what is missing, builds the test tree (ASan + UBSan) and runs every test; then builds the
# benchmarks in the release tree and runs each once, briefly, so a benchmark that crashes shows.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
ctest --preset test -j "$jobs"
# The game's units whose bodies are not written yet.
build/test/tools/gen_units --report-empty game/game.tables
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target benchmarks
ctest --test-dir build/release -L bench -j "$jobs" --output-on-failure
