#!/usr/bin/env bash
# Configures and builds everything (plug-in, standalone program, tests, benchmarks)
# into ./build, or into the folder named by ORLIX_BUILD_DIR.  Extra arguments
# name the targets to build (all of them when none is given).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ORLIX_BUILD_DIR:-"$root/build"}
jobs=${ORLIX_JOBS:-$(nproc)}

# A compiler cache, when the machine has one, makes rebuilds in several
# checkouts cheap; the build does not need it.
launcher=()
if command -v ccache >/dev/null 2>&1; then
    # Paths below the checkout hash as relative ones, so that checkouts in
    # other folders (and their build-tree copy of the JUCE modules) share it.
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build_dir" --parallel "$jobs" "${targets[@]}"
