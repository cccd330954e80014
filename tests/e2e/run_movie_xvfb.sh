#!/usr/bin/env bash
# End-to-end: MovieTimingTest's real SDL2 window on a virtual X server of its own, playing the generated op.ogv
# with its sound on the null output. A screenshot of the window a few seconds in must show the movie at (0, 128):
# its strip of frame-number cells readable at the top left of the picture, a frame number that has moved on from
# 0, its red bar, the green square at (320, 240), and black above the picture. Escape then ends the program with 0.
# Usage: run_movie_xvfb.sh PROGRAM OP_OGV
set -uo pipefail
program="$1"
movie="$2"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../tools/xvfb-lib.sh"
work="$(mktemp -d)"
cleanup() {
    [[ -n "${pid:-}" ]] && kill "$pid" 2>/dev/null
    xvfb_stop
    rm -rf "$work"
}
trap cleanup EXIT
cp "$movie" "$work/op.ogv"
cd "$work"
xvfb_start || { echo "FAILED: Xvfb did not start"; exit 1; }
export ZBLIB_WINDOW=sdl ZBLIB_AUDIO=null ZBLIB_RENDER=software
unset SDL_VIDEODRIVER SDL_AUDIODRIVER
"$program" &
pid=$!
window="$(xvfb_wait_window DoRiz 30)" || { echo "FAILED: the window did not appear"; exit 1; }
sleep 3
xwd -silent -id "$window" | convert xwd:- screenshot.ppm || { echo "FAILED: no screenshot"; exit 1; }
xvfb_press_key "$window" Escape
xvfb_wait_exit "$pid" 30
status="$EXIT_STATUS"
pid=""
python3 - screenshot.ppm <<'PY' || exit 1
import sys
data = open(sys.argv[1], "rb").read()
# Binary PPM: "P6", width, height, maximum, then RGB bytes; "#" starts a comment (the window's name).
fields, position = [], 2
while len(fields) < 3:
    while data[position:position + 1].isspace():
        position += 1
    if data[position:position + 1] == b"#":
        position = data.index(b"\n", position)
        continue
    end = position
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(int(data[position:end]))
    position = end
position += 1
width, height = fields[0], fields[1]
def pixel(x, y):
    i = position + 3 * (y * width + x)
    return tuple(data[i:i + 3])
failures = []
# The strip: 14 cells of 13 pixels at the picture's top left (picture at y 128); white is 1, black is 0.
number = 0
for bit in range(14):
    r, g, b = pixel(bit * 13 + 6, 128 + 6)
    if min(r, g, b) > 200:
        number = number * 2 + 1
    elif max(r, g, b) < 50:
        number = number * 2
    else:
        failures.append(f"strip cell {bit} is neither black nor white: {(r, g, b)}")
        break
if not failures and not 30 <= number < 600:
    failures.append(f"the movie shows frame {number} after 3 seconds")
red = sum(1 for x in range(0, 640, 2) if pixel(x, 400)[0] > 200 and pixel(x, 400)[1] < 60)
if red < 4:
    failures.append("no red bar across row 400")
if pixel(336, 256) != (0, 255, 0):
    failures.append(f"the square's middle is {pixel(336, 256)}")
if any(pixel(x, 120) != (0, 0, 0) for x in range(100, 640, 7)):
    failures.append("row 120, above the picture and below the text lines, is not black")
for failure in failures:
    print("FAILED: " + failure)
if failures:
    sys.exit(1)
print(f"ok: the movie at (0, 128) shows frame {number}, its red bar and the green square")
PY
[[ "$status" == 0 ]] || { echo "FAILED: exit code $status"; exit 1; }
echo "ok: Escape ended the program with exit code 0"
