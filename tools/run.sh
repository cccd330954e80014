#!/usr/bin/env bash
# Starts MovieTimingTest in the folder "run/" (where it finds op.ogv and writes Log.txt); arguments go to the
# program (--timing-csv FILE).
# On a desktop (DISPLAY or WAYLAND_DISPLAY set) its window opens there; Escape or the close box ends it.
# Without a display it runs on a virtual X server (Xvfb) for a few seconds, saves a screenshot of its window
# beside Log.txt, presses Escape (xdotool), and prints where both are.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${MOVIE_TIMING_TEST:-$root/build/default/app/MovieTimingTest}"
mkdir -p "$root/run"
cd "$root/run"
# The movie the program plays, made at build time beside it.
movie="$(dirname "$program")/op.ogv"
[[ -f "$movie" ]] && cp -f "$movie" "$root/run/op.ogv"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
    echo "MovieTimingTest: running in $root/run (Escape or the close box ends it)"
    "$program" "$@"
    status=$?
    echo "exit code $status; log: $root/run/Log.txt (iconv -f CP932 -t UTF-8 Log.txt)"
    exit $status
fi

source "$root/tools/xvfb-lib.sh"
xvfb_start || { echo "MovieTimingTest: no display, and Xvfb did not start"; exit 1; }
trap xvfb_stop EXIT
export ZBLIB_WINDOW=sdl
echo "MovieTimingTest: no display here; running on a virtual X server ($DISPLAY) in $root/run"
rm -f Log.txt screenshot.png
"$program" "$@" &
pid=$!
window="$(xvfb_wait_window DoRiz 30)"
if [[ -z "$window" ]]; then
    echo "the window did not appear"
    kill "$pid" 2>/dev/null
    xvfb_wait_exit "$pid" 10
    echo "exit code $EXIT_STATUS; log: $root/run/Log.txt (iconv -f CP932 -t UTF-8 Log.txt)"
    exit 1
fi
xvfb_wait_log "$root/run" "文字コードバッファの初期化を行います... 完了しました" 30
sleep 3
xwd -silent -id "$window" | convert xwd:- "$root/run/screenshot.png"
xvfb_press_key "$window" Escape
xvfb_wait_exit "$pid" 30 || { kill "$pid" 2>/dev/null; xvfb_wait_exit "$pid" 10; }
echo "exit code $EXIT_STATUS"
echo "screenshot of the window: $root/run/screenshot.png"
echo "log: $root/run/Log.txt (iconv -f CP932 -t UTF-8 Log.txt)"
[[ "$EXIT_STATUS" == 0 ]]
