#!/usr/bin/env bash
# Builds the tool and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
build/trevlomax-pack info build/src/app/trevlomax
