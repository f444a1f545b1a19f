#!/usr/bin/env bash
# Starts the standalone program on a virtual display, once with a fresh home
# and once with a damaged settings file of its own, and checks each time that
# its window appears and that it is still running a few seconds later (a hang
# while starting, a crash or an early exit fails the test).  A damaged
# settings file must be kept aside as ".damaged".  The program opens its
# editor, whose update check stays off here.
set -u
app="$1"
[ -x "$app" ] || { echo "missing program: $app"; exit 1; }
command -v xdotool >/dev/null || { echo "xdotool is missing"; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# Runs inside the virtual display: starts the program, waits for its window,
# lets it run, then ends it by its id.
run_once() {
    HOME="$home" CORVELL_NO_UPDATE_CHECK=1 xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
        "$1" & pid=$!
        for _ in $(seq 1 100); do
            if xdotool search --onlyvisible --name "Orlix EQ" >/dev/null 2>&1; then
                sleep 3
                if kill -0 "$pid" 2>/dev/null; then
                    kill -TERM "$pid"; wait "$pid" 2>/dev/null
                    exit 0
                fi
                echo "the program ended after showing its window"; exit 1
            fi
            kill -0 "$pid" 2>/dev/null || { wait "$pid"; echo "the program ended early with status $?"; exit 1; }
            sleep 0.1
        done
        echo "no window appeared within 10 s"
        kill -KILL "$pid" 2>/dev/null
        exit 1' _ "$app"
}

run_once || exit 1
echo "standalone program showed its window and ran"

settings="$home/.config/Orlix EQ.settings"
mkdir -p "$home/.config"
rm -f "$settings"
printf '<PROPERTIES><?x?>a' > "$settings"
run_once || { echo "(with a damaged settings file)"; exit 1; }

[ -f "$settings.damaged" ] || { echo "the damaged settings file was not kept aside"; exit 1; }
grep -q '<?x?>' "$settings.damaged" || { echo "the damaged copy lost its bytes"; exit 1; }
echo "a damaged settings file was set aside and the program started with defaults"
exit 0
