#!/usr/bin/env bash
# star_catcher, built against the installed library, on a virtual X server (Xvfb) driven with xdotool. Its
# window is found by its UTF-8 title; Space skips the intro; holding Right moves the basket right of the
# middle, and a screenshot then shows the sky, the turning stars, the basket and the Japanese title, glyph for
# glyph as zbtext draws the same text; "-" typed twice lowers the music's volume and the mouse moves the basket
# to it; Escape ends the program with exit code 0. Each step waits for the screen to show the one before, so a
# slow machine only takes longer.
#     run_star_catcher_xvfb.sh PROGRAM DATA_FOLDER SOURCE_DIR TITLE.png
set -uo pipefail
program="$1" data="$2" source="$3" title="$4"
source "$source/tools/xvfb-lib.sh"
screen="$source/tests/install/star_catcher_screen.py"
work="$(mktemp -d)"
cleanup() {
    [[ -n "${pid:-}" ]] && kill "$pid" 2>/dev/null
    xvfb_stop
    rm -rf "$work"
}
trap cleanup EXIT
convert "$title" "$work/title.ppm" || { echo "FAILED: the title reference could not be read"; exit 1; }
xvfb_start || { echo "FAILED: Xvfb did not start"; exit 1; }
export ZBLIB_WINDOW=sdl ZBLIB_AUDIO=null ZBLIB_RENDER=software
unset SDL_VIDEODRIVER SDL_AUDIODRIVER
cd "$work"
"$program" "$data" >output.txt 2>&1 &
pid=$!
window="$(xvfb_wait_window "zblib star catcher.*" 30)" || { cat output.txt; echo "FAILED: no window appeared"; exit 1; }
# The title as the window has it, byte for byte: the UTF-8 the program gave.
name="$(xdotool getwindowname "$window")"
[[ "$name" == "zblib star catcher ★" ]] || { echo "FAILED: the window's title is \"$name\""; exit 1; }

screenshot() { xwd -silent -id "$window" | convert xwd:- screenshot.ppm; }
# wait_for_basket LOW HIGH SECONDS: takes screenshots until the basket's middle is between LOW and HIGH.
wait_for_basket() {
    local low="$1" high="$2" x=-1
    for ((i = 0; i < $3 * 5; i++)); do
        screenshot && x="$(python3 "$screen" basket screenshot.ppm)"
        ((x >= low && x <= high)) && return 0
        sleep 0.2
    done
    echo "FAILED: the basket stands at x $x, not between $low and $high"
    return 1
}

# Space until the game shows: a press while the program still loads its data counts too, but is not waited on.
for ((i = 0; i < 30; i++)); do
    xvfb_press_key "$window" space
    screenshot && python3 "$screen" game screenshot.ppm && break
done
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool keydown Right
wait_for_basket 400 640 30
moved=$?
xdotool keyup Right
((moved == 0)) || exit 1
python3 "$screen" check screenshot.ppm title.ppm || exit 1
xdotool key --delay 100 minus minus
xdotool mousemove --window "$window" 120 300
wait_for_basket 115 125 30 || exit 1
xvfb_press_key "$window" Escape
xvfb_wait_exit "$pid" 30
status="$EXIT_STATUS"
pid=""
cat output.txt
[[ "$status" == 0 ]] || { echo "FAILED: the program ended with $status"; exit 1; }
grep -q "intro skipped" output.txt || { echo "FAILED: Space did not skip the intro"; exit 1; }
summary="$(grep -o 'basket at .*' output.txt)"
[[ "$summary" =~ basket\ at\ ([0-9]+),\ music\ volume\ ([0-9]+)\ \(from\ ([0-9]+)\) ]] ||
    { echo "FAILED: no summary line"; exit 1; }
basket="${BASH_REMATCH[1]}" volume="${BASH_REMATCH[2]}" start="${BASH_REMATCH[3]}"
((basket >= 115 && basket <= 125)) || { echo "FAILED: the game ended with the basket at $basket"; exit 1; }
# Two steps of 16 down; the volume's round trip through the mixer's attenuation may lose one.
((volume >= start - 34 && volume <= start - 30)) ||
    { echo "FAILED: the music volume is $volume after two typed \"-\" from $start"; exit 1; }
echo "ok: the title, Right, the mouse and two typed \"-\" on Xvfb"
