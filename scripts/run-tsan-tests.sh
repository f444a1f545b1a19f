#!/usr/bin/env bash
# Builds the core and host test suites (and the plug-in they load) with
# ThreadSanitizer into a folder of their own, and runs them (CTest label "tsan").
# Any data race, lock-order inversion or use of a freed object fails the run.
# ORLIX_TSAN_BUILD_DIR names the folder (./build-tsan by default); extra
# arguments go to ctest.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ORLIX_TSAN_BUILD_DIR:-"$root/build-tsan"}
jobs=${ORLIX_JOBS:-$(nproc)}

launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DORLIX_THREAD_SANITIZER=ON "${launcher[@]}"
cmake --build "$build_dir" --parallel "$jobs" --target core_tests host_tests

cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" -L tsan "$@"
