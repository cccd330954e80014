#!/usr/bin/env bash
# Records the test program's timing: runs MovieTimingTest for SECONDS (default 600) on a virtual X server of
# its own (Xvfb) with the null audio output, playing the generated op.ogv, with --timing-csv; then presses
# Escape and draws the plot. Leaves OUT/timing.csv, OUT/timing.png, OUT/summary.txt and OUT/Log.txt.
#   tools/movie-timing.sh [SECONDS] [OUT]      (OUT defaults to run/timing)
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
out="${2:-$root/run/timing}"
program="${MOVIE_TIMING_TEST:-$root/build/default/app/MovieTimingTest}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
cp -f "$(dirname "$program")/op.ogv" "$out/op.ogv" || { echo "no op.ogv beside $program"; exit 1; }
cd "$out"
rm -f Log.txt timing.csv timing.png summary.txt

source "$root/tools/xvfb-lib.sh"
xvfb_start || { echo "Xvfb did not start"; exit 1; }
trap xvfb_stop EXIT
export ZBLIB_WINDOW=sdl ZBLIB_AUDIO=null
"$program" --timing-csv "$out/timing.csv" &
pid=$!
window="$(xvfb_wait_window DoRiz 30)" || { echo "the window did not appear"; kill "$pid"; exit 1; }
echo "MovieTimingTest runs for $seconds s on $DISPLAY (output in $out)"
sleep "$seconds"
xvfb_press_key "$window" Escape
xvfb_wait_exit "$pid" 30 || { kill "$pid" 2>/dev/null; xvfb_wait_exit "$pid" 10; }
echo "exit code $EXIT_STATUS"
python3 "$root/tools/plot-timing.py" "$out/timing.csv" "$out/timing.png" | tee "$out/summary.txt"
