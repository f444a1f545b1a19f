#!/usr/bin/env bash
# Starts the standalone program on a virtual display and checks that it is
# still running after a few seconds (a crash or an early exit fails the test).
# The program opens its editor, whose update check stays off here.
set -u
app="$1"
[ -x "$app" ] || { echo "missing program: $app"; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

HOME="$home" CORVELL_NO_UPDATE_CHECK=1 timeout --signal=TERM 5 xvfb-run -a -s "-screen 0 1600x1000x24" "$app"
rc=$?
if [ "$rc" -eq 124 ]; then
    echo "standalone program ran for 5 s"
    exit 0
fi
echo "standalone program ended early with status $rc"
exit 1
