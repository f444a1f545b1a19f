#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

build_dir=${ORLIX_BUILD_DIR:-"$root/build"}
(cd "$build_dir" && ctest --output-on-failure --parallel "$(nproc)" "$@")

# Thread safety: the core and host suites again, built with ThreadSanitizer.
"$root/scripts/run-tsan-tests.sh" "$@"
