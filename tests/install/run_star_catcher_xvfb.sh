#!/usr/bin/env bash
# star_catcher, built against the installed library, on a virtual X server (Xvfb) driven with xdotool: Space
# skips the intro, holding Right moves the basket, and a screenshot then shows the sky, the turning stars, the
# basket right of the middle and the title text; Escape ends the program with exit code 0.
#     run_star_catcher_xvfb.sh PROGRAM DATA_FOLDER SOURCE_DIR
set -uo pipefail
program="$1" data="$2" source="$3"
source "$source/tools/xvfb-lib.sh"
work="$(mktemp -d)"
cleanup() {
    [[ -n "${pid:-}" ]] && kill "$pid" 2>/dev/null
    xvfb_stop
    rm -rf "$work"
}
trap cleanup EXIT
xvfb_start || { echo "FAILED: Xvfb did not start"; exit 1; }
export ZBLIB_WINDOW=sdl ZBLIB_AUDIO=null ZBLIB_RENDER=software
unset SDL_VIDEODRIVER SDL_AUDIODRIVER
cd "$work"
"$program" "$data" >output.txt 2>&1 &
pid=$!
window="$(xvfb_wait_window "zblib star catcher" 30)" || { echo "FAILED: the window did not appear"; exit 1; }
sleep 0.5
xvfb_press_key "$window" space
sleep 0.5
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool keydown Right
sleep 0.8
xdotool keyup Right
sleep 0.5
xwd -silent -id "$window" | convert xwd:- screenshot.ppm || { echo "FAILED: no screenshot"; exit 1; }
xvfb_press_key "$window" Escape
xvfb_wait_exit "$pid" 30
status="$EXIT_STATUS"
pid=""
cat output.txt
[[ "$status" == 0 ]] || { echo "FAILED: the program ended with $status"; exit 1; }
grep -q "intro skipped" output.txt || { echo "FAILED: Space did not skip the intro"; exit 1; }
python3 - screenshot.ppm <<'PY' || exit 1
import sys
data = open(sys.argv[1], "rb").read()
# Binary PPM: "P6", width, height, maximum, then RGB bytes; "#" starts a comment.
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
if (width, height) != (640, 480):
    failures.append(f"the client area is {width} x {height}")
pixels = [(x, y, pixel(x, y)) for y in range(height) for x in range(width)]
sky = sum(1 for _, _, p in pixels if p == (16, 24, 64))
if sky < width * height // 2:
    failures.append(f"only {sky} pixels of sky")
stars = sum(1 for _, _, (r, g, b) in pixels if r > 200 and g > 150 and b < 120)
if stars < 100:
    failures.append(f"only {stars} star pixels")
# Edges of turned stars are blended with the sky by their alpha: colours between the two appear.
blended = sum(1 for _, _, (r, g, b) in pixels if 40 < r < 200 and b < 64 and r > b)
if blended < 20:
    failures.append(f"only {blended} star edge pixels blended into the sky")
basket = [x for x, y, (r, g, b) in pixels if 418 <= y <= 442 and abs(r - 160) < 12 and abs(g - 90) < 12 and abs(b - 32) < 12]
if len(basket) < 300:
    failures.append(f"only {len(basket)} basket pixels")
elif sum(basket) / len(basket) < 380:
    failures.append(f"the basket stands at x {sum(basket) / len(basket):.0f}: Right did not move it")
text = sum(1 for x, y, p in pixels if y < 32 and p == (255, 255, 255))
if text < 40:
    failures.append(f"only {text} white text pixels in the title row")
for failure in failures:
    print("FAILED: " + failure)
if failures:
    sys.exit(1)
print(f"ok: sky, {stars} star pixels, the basket at x {sum(basket) / len(basket):.0f}, {text} title pixels")
PY
