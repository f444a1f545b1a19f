#!/usr/bin/env bash
# Installs what is missing, builds, and starts the standalone program.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

build_dir=${ORLIX_BUILD_DIR:-"$root/build"}
app="$build_dir/targets/OrlixEQ_artefacts/Release/Standalone/Orlix EQ"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display is available (DISPLAY is not set): the program was built at"
    echo "  $app"
    echo "but there is no screen to show it on. Run it from a desktop session, or"
    echo "under a virtual display with: xvfb-run -a \"$app\""
    exit 1
fi

exec "$app"
