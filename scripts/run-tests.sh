#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite, then the
# sanitizer run (ASan/UBSan suites and bounded fuzzing).  Extra arguments go
# to ctest; with arguments the sanitizer run is skipped (a filtered run).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

build_dir=${ORLIX_BUILD_DIR:-"$root/build"}
(cd "$build_dir" && ctest --output-on-failure --parallel "$(nproc)" "$@")

if [ $# -eq 0 ]; then
    "$root/scripts/run-sanitizer-tests.sh"
fi

# Thread safety: the core and host suites again, built with ThreadSanitizer.
if [ $# -eq 0 ]; then
    "$root/scripts/run-tsan-tests.sh"
fi
