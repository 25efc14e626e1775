#!/usr/bin/env bash
# Configures and builds Mirvo into build/ (the dev preset of CMakePresets.json): every target,
# or only the targets named.
#
#   bash scripts/build.sh            everything: the program, the tests and the benchmarks
#   bash scripts/build.sh mirvo      the program alone, as a first start needs
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build --preset dev -j"$(nproc)" "${targets[@]}"
