#!/usr/bin/env bash
# The program tried end to end, as a user would, on a virtual display with a
# home of its own:
#
#  1. The standalone program starts and draws its editor (toolbar over the
#     backdrop).  Real clicks and keys: B on the A/B selector, a band's node
#     picked and dragged in the graph, a note name typed into the graph's
#     value box, a gain typed into the band panel, 'b' for bypass,
#     "?" opens the shortcut sheet over the dimmed editor and Escape closes it,
#     'a' twice goes to A and back, a preset saved under a name typed straight
#     into the "Save preset" dialog.  The window is made larger, then closed with
#     its close button, so the program saves its state as it does on quit.
#     The saved state is read back: slot B with the three band edits, bypass on,
#     the new size.
#  2. Started again, it opens at that size with those settings; 'a' switches to
#     the A snapshot it kept; closed again, the saved state says so.
#  3. The VST3's editor opens in a window of the test host and draws.
#
# Screenshots (import -window root) are probed by region means, never compared
# to golden images.  Processes are ended by their ids; on a failure the
# screenshots are kept and their folder is named (with ORLIX_END_TO_END_SHOTS
# set, they are always copied there).
#
# Usage: end-to-end.sh <standalone program> <host window test program>
set -u

if [ "${1:-}" != "--in-display" ]; then
    app="${1:-}"
    host_tests="${2:-}"
    [ -x "$app" ] || { echo "missing program: $app"; exit 1; }
    [ -x "$host_tests" ] || { echo "missing host test program: $host_tests"; exit 1; }
    for tool in xvfb-run xdotool import convert python3; do
        command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
    done

    work=$(mktemp -d)
    mkdir -p "$work/home"
    HOME="$work/home" CORVELL_NO_UPDATE_CHECK=1 \
        xvfb-run -a -s "-screen 0 1920x1200x24" "$0" --in-display "$app" "$host_tests" "$work"
    status=$?

    if [ -n "${ORLIX_END_TO_END_SHOTS:-}" ]; then
        mkdir -p "$ORLIX_END_TO_END_SHOTS" && cp "$work"/*.png "$ORLIX_END_TO_END_SHOTS"/
    fi
    if [ $status -ne 0 ]; then
        kept=$(mktemp -d /tmp/orlix-end-to-end-XXXXXX)
        cp "$work"/*.png "$work"/*.log "$kept"/ 2>/dev/null
        echo "screenshots and logs kept in $kept"
    fi
    rm -rf "$work"
    exit $status
fi

#==============================================================================
# Inside the virtual display.
app="$2"
host_tests="$3"
work="$4"
here=$(cd "$(dirname "$0")" && pwd)
settings="$HOME/.config/Orlix EQ.settings"
pid=""

fail() {
    echo "FAIL: $*"
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    exit 1
}

# Starts the program and waits for its window; the editor's entrance is over
# when this returns.
start_program() {
    "$app" >"$work/program-$1.log" 2>&1 &
    pid=$!
    win=""
    for _ in $(seq 1 100); do
        win=$(xdotool search --onlyvisible --name "^Orlix EQ$" 2>/dev/null | head -1)
        [ -n "$win" ] && break
        kill -0 "$pid" 2>/dev/null || fail "the program ended while starting"
        sleep 0.1
    done
    [ -n "$win" ] || fail "no window appeared within 10 s"
    sleep 2
    xdotool windowfocus "$win" 2>/dev/null
}

# The window's geometry, and the editor's top-left on the screen: the editor
# fills the window's width inside its 4 px border and sits at its bottom.
read_geometry() {
    eval "$(xdotool getwindowgeometry --shell "$win")"
    win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
    editor_w=$((win_w - 8))
    editor_h=$((win_h - chrome_h))
    ex=$((win_x + 4))
    ey=$((win_y + win_h - 4 - editor_h))
}

# Editor coordinates.
click() { xdotool mousemove $((ex + $1)) $((ey + $2)) click 1; sleep 0.4; }
key() { xdotool key "$@"; sleep 0.4; }
shot() { import -window root "$work/$1.png"; }

# Mean colour "r g b" (0..255) of a rectangle of a screenshot, editor coordinates.
mean() {
    convert "$work/$1.png" -crop "${4}x${5}+$((ex + $2))+$((ey + $3))" +repage -scale '1x1!' \
        -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]' info:
}

brightness() { set -- $1; echo $(( ($1 + $2 + $3) / 3 )); }

# Largest channel difference between two means.
difference() {
    set -- $1 $2
    local d=0 a
    for a in $(( $1 - $4 )) $(( $2 - $5 )) $(( $3 - $6 )); do
        a=${a#-}
        [ "$a" -gt "$d" ] && d=$a
    done
    echo "$d"
}

# Closes the window with its close button, as a user does: the program saves
# its state and quits.
close_program() {
    xdotool mousemove $((win_x + win_w - 18)) $((win_y + 17)) click 1
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "the program did not quit when its window was closed"
    wait "$pid"
    local rc=$?
    pid=""
    [ $rc -eq 0 ] || fail "the program quit with status $rc"
}

saved() {
    [ -f "$settings" ] || fail "the program saved no settings file"
    python3 "$here/read-saved-state.py" "$settings" | sed -n "s/^$1=//p"
}

expect_saved() {
    local value
    value=$(saved "$1")
    [ "$value" = "$2" ] || fail "saved $1 is '$value', expected '$2' ($3)"
}

#==============================================================================
# 1. First start: draw, click, type, resize, close.
start_program first
chrome_h=$(( $(xdotool getwindowgeometry --shell "$win" | sed -n 's/^HEIGHT=//p') - 720 ))
read_geometry
[ "$editor_w" -eq 1200 ] || fail "the editor opened $editor_w wide, expected 1200"

shot start
toolbar=$(mean start 450 4 200 36)
backdrop=$(mean start 40 200 200 200)
set -- $backdrop
[ "$(brightness "$backdrop")" -ge 4 ] && [ "$(brightness "$backdrop")" -le 90 ] \
    || fail "the backdrop is not drawn (mean $backdrop)"
[ "$1" -ge "$3" ] || fail "the backdrop lost its warm glow (mean $backdrop)"
[ "$(difference "$toolbar" "$backdrop")" -ge 3 ] || fail "no toolbar over the backdrop ($toolbar / $backdrop)"

# B on the A/B selector (the toolbar's right-hand group at scale 1: BYPASS is
# 92 px wide 16 px from the edge, PRE/POST 112 px and A/B 72 px, 9 px apart).
click 944 22
# The graph: band 3 of the default set (500 Hz at 0 dB, on a log axis from
# 10 Hz to 30 kHz across the content, 0 dB in its middle) is picked with a
# click on its node and dragged up and to the right with the button held.
node_x() { python3 -c "import math; print(round(math.log10($1 / 10) / math.log10(3000) * 1200))"; }
node_y=$((44 + (720 - 44) / 2))
band3_x=$(node_x 500)
click "$band3_x" "$node_y"
xdotool mousemove $((ex + band3_x)) $((ey + node_y)) mousedown 1
for i in $(seq 1 10); do
    xdotool mousemove $((ex + band3_x + 10 * i)) $((ey + node_y - 8 * i))
    sleep 0.03
done
xdotool mouseup 1
sleep 0.4
shot dragged

# A value typed into the graph's value box: a double-click on band 4's node
# (2.5 kHz) opens it on FREQ; "b4" (a note name) goes into the box, not to
# the bypass shortcut.
band4_x=$(node_x 2500)
xdotool mousemove $((ex + band4_x)) $((ey + node_y)) click --repeat 2 --delay 80 1
sleep 0.5
key ctrl+a
xdotool type --delay 60 "b4"
sleep 0.2
shot typing
key Return

# The band panel now shows band 4, centred under where its node was picked
# (x 828) on the bottom of the graph: a click on its GAIN read-out opens the
# value field; "-6.5" and Return set the gain.
panel_gain_x=828
panel_gain_y=$((720 - 12 - 18 - 14))
shot panel
[ "$(difference "$(mean panel 640 580 370 80)" "$(mean start 640 580 370 80)")" -ge 3 ] \
    || fail "the band panel did not open under band 4"
click "$panel_gain_x" "$panel_gain_y"
sleep 0.6
key ctrl+a
xdotool type --delay 60 -- "-6.5"
sleep 0.2
shot panel-typing
key Return

# Focus on the editor (an empty stretch of the toolbar), then bypass by key.
click 550 22
bypass_before=$(mean start 1096 12 84 20)
key b
shot bypassed
bypass_after=$(mean bypassed 1096 12 84 20)
[ "$(difference "$bypass_before" "$bypass_after")" -ge 4 ] || fail "BYPASS did not light up on 'b'"

# The shortcut sheet dims the editor and shows its card; Escape takes it away.
outside_before=$(mean bypassed 40 300 100 100)
key shift+slash
shot sheet
outside_sheet=$(mean sheet 40 300 100 100)
card=$(mean sheet 450 150 300 200)
[ "$(brightness "$outside_sheet")" -lt "$(brightness "$outside_before")" ] \
    || [ "$(brightness "$outside_before")" -le 2 ] || fail "the sheet does not dim the editor ($outside_before -> $outside_sheet)"
[ "$(difference "$card" "$(mean bypassed 450 150 300 200)")" -ge 3 ] || fail "no shortcut card over the editor"
key Escape
shot sheet-closed
[ "$(difference "$(mean sheet-closed 40 300 100 100)" "$outside_before")" -le 3 ] || fail "Escape did not close the sheet"

# A and back to B by key.
key a
key a

# A preset saved under a new name: the PRESET chip's menu, "Save current as..."
# (the item above the last, 233 px below the editor's top at scale 1), and the
# name typed straight away, without a click into the dialog's field.
click 320 22
sleep 0.4
shot preset-menu
click 320 233
dialog=""
for _ in $(seq 1 30); do
    dialog=$(xdotool search --onlyvisible --name "^Save preset$" 2>/dev/null | head -1)
    [ -n "$dialog" ] && break
    sleep 0.1
done
[ -n "$dialog" ] || fail "the \"Save preset\" dialog did not open"
sleep 0.3
xdotool type --delay 60 "Night Drive"
sleep 0.2
shot save-dialog
key Return
preset_file="$HOME/.config/Corvell/Orlix EQ/Presets/Night Drive.olx"
[ -f "$preset_file" ] || fail "the preset typed into the dialog was not saved as Night Drive.olx ($(ls "$HOME/.config/Corvell/Orlix EQ/Presets" 2>/dev/null | tr '\n' ' '))"
grep -q 'orlixPresetName="Night Drive"' "$preset_file" || fail "the saved preset does not carry the typed name"

# A larger window: the editor follows and keeps its new size.
xdotool windowsize "$win" $((win_w + 200)) $((win_h + 120))
sleep 1.5
read_geometry
[ "$editor_w" -eq 1400 ] && [ "$editor_h" -eq 840 ] || fail "the editor is ${editor_w}x${editor_h} after the resize, expected 1400x840"
shot resized
[ "$(difference "$(mean resized 1296 12 84 20)" "$(mean resized 40 300 100 100)")" -ge 3 ] \
    || fail "the toolbar does not reach the right edge of the larger editor"

close_program
expect_saved slotIsA 0 "B was chosen last"
expect_saved bypass 1.0 "bypass was switched on in B"
expect_saved uiWidth 1400 "the window was made larger"
expect_saved uiHeight 840 "the window was made larger"
in_range() { python3 -c "import sys; sys.exit(0 if $2 < $1 < $3 else 1)"; }
in_range "$(saved band2_freq)" 700 1400 && in_range "$(saved band2_gain)" 2.5 6.5 \
    || fail "band 3 was not dragged to about 970 Hz and +4 dB (saved $(saved band2_freq) Hz, $(saved band2_gain) dB)"
in_range "$(saved band3_freq)" 490 498 || fail "band 4's typed frequency B4 was not applied (saved $(saved band3_freq) Hz)"
in_range "$(saved band3_gain)" -6.55 -6.45 || fail "band 4's gain typed in the band panel was not applied (saved $(saved band3_gain) dB)"
echo "first run: clicks, a node drag, typed values, a typed preset name and keys reached the editor; the program saved slot B with the three band edits, bypass and 1400x840"

#==============================================================================
# 2. Started again: the size and the settings come back.
start_program second
read_geometry
[ "$((win_w - 8))" -eq 1400 ] || fail "the window came back $((win_w - 8)) wide, expected 1400"
[ "$editor_h" -eq 840 ] || fail "the editor came back $editor_h high, expected 840"
shot restarted
[ "$(brightness "$(mean restarted 40 200 200 200)")" -ge 4 ] || fail "the restarted editor is blank"

click 550 22
key a
close_program
expect_saved slotIsA 1 "'a' switched back to A after the restart"
expect_saved bypass 0.0 "A was left without bypass"
expect_saved uiWidth 1400 "the size is kept"
echo "second run: the window came back at 1400x840 with slot B and bypass; A was kept"

#==============================================================================
# 3. The VST3's editor in a window of the test host.
"$host_tests" --gtest_filter='Vst3Host.OurEditorDrawsInTheHostsWindow' >"$work/host.log" 2>&1 \
    || { tail -20 "$work/host.log"; fail "the VST3's editor did not draw in the host's window"; }
echo "the VST3's editor drew in the host's window"
exit 0
