#!/usr/bin/env bash
# Configures and builds everything (plug-in, standalone program, tests, benchmarks)
# into ./build, or into the folder named by ORLIX_BUILD_DIR.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ORLIX_BUILD_DIR:-"$root/build"}
jobs=${ORLIX_JOBS:-$(nproc)}

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" --parallel "$jobs"
