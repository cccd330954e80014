#!/usr/bin/env bash
# End-to-end on the Windows build: MovieTimingTest.exe under Wine on a virtual X server of its own (Xvfb), its
# real Win32 window driven with xdotool, playing the generated op.ogv with its sound on the null output. A
# screenshot a few seconds in must show the five timing lines, the movie at (0, 128) (its strip of frame-number
# cells, a frame number that has moved on, its red bar) and the green square at (320, 240); holding Right moves
# the square; Escape ends the program with 0; Log.txt holds the start lines in order. The software device is
# checked pixel for pixel; another device (RENDER=d3d9) with tolerances. Prints the frames per second it saw.
# The Wine prefix is the test's own (made on the first run, kept), with its own wineserver for the run.
# Usage: run_movie_wine.sh PROGRAM.exe OP_OGV [RENDER]
set -uo pipefail
program="$1"
movie="$2"
render="${3:-software}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$root/tools/xvfb-lib.sh"
export WINEPREFIX="$(cd "$(dirname "$program")/.." && pwd)/wine-prefix-e2e"
mkdir -p "$WINEPREFIX"
wine_run="$root/tools/windows/wine-run.sh"
work="$(mktemp -d)"
pid=""
cleanup() {
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null
    /usr/lib/wine/wineserver -k 2>/dev/null
    xvfb_stop
    rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
check() {  # check DESCRIPTION COMMAND...
    local what="$1"
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok: $what"
    else
        failed=$((failed + 1))
        echo "FAILED: $what"
    fi
}
utf8_log() { iconv -f CP932 -t UTF-8 "$work/Log.txt" 2>/dev/null; }
log_in_order() {
    utf8_log | awk -v wanted="$(printf '%s\n' "$@")" '
        BEGIN { n = split(wanted, w, "\n"); i = 1 }
        i <= n && index($0, w[i]) { i++ }
        END { if (i <= n) { print "  not found in order: " w[i] > "/dev/stderr"; exit 1 } }'
}
screenshot() { xwd -silent -id "$1" | convert xwd:- "$2"; }
white_in_band() { convert "$1" -crop "640x16+0+$2" +repage -depth 8 txt:- | grep -c '#FFFFFF'; }
green_left() {
    convert "$1" -crop "640x1+0+$2" +repage -depth 8 txt:- | awk -F'[,:]' '/#00FF00/ { print $1; exit }'
}

cp "$movie" "$work/op.ogv"
cd "$work"
xvfb_start || { echo "FAILED: Xvfb did not start"; exit 1; }
/usr/lib/wine/wineserver -p 2>/dev/null
export ZBLIB_WINDOW=win32 ZBLIB_AUDIO=null ZBLIB_RENDER="$render"
started=$(date +%s.%N)
"$wine_run" "$program" --timing-csv timing.csv >program.out 2>&1 &
pid=$!
window="$(xvfb_wait_window DoRiz 90)"
check "the window appears (after $(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s)" test -n "$window"
[[ -n "$window" ]] || exit 1
check "its client area is 640 x 480" bash -c "xwininfo -id '$window' | grep -q 'Width: 640' && xwininfo -id '$window' | grep -q 'Height: 480'"
check "the start completes" xvfb_wait_log "$work" "文字コードバッファの初期化を行います... 完了しました" 60
sleep 3
screenshot "$window" shot.png || { echo "FAILED: no screenshot"; exit 1; }
convert shot.png -depth 8 shot.ppm

python3 - shot.ppm "$render" <<'PY' || failed=$((failed + 1))
import sys
data = open(sys.argv[1], "rb").read()
exact = sys.argv[2] == "software"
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
width = fields[0]
def pixel(x, y):
    i = position + 3 * (y * width + x)
    return tuple(data[i:i + 3])
def near(a, b):
    return a == b if exact else all(abs(p - q) <= 24 for p, q in zip(a, b))
failures = []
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
if not near(pixel(336, 256), (0, 255, 0)):
    failures.append(f"the square's middle is {pixel(336, 256)}")
if not all(near(pixel(x, 120), (0, 0, 0)) for x in range(100, 640, 7)):
    failures.append("row 120, above the picture and below the text lines, is not black")
for failure in failures:
    print("FAILED: " + failure)
if failures:
    sys.exit(1)
print(f"ok: the movie at (0, 128) shows frame {number}, its red bar and the green square")
PY
if [[ "$render" == software ]]; then
    for band in 0 16 32 48 64; do
        check "a timing line is written in white at (0, $band)" test "$(white_in_band shot.png "$band")" -gt 100
    done
    check "the square's left edge is at x 320" test "$(green_left shot.png 250)" = 320
else
    for band in 0 16 32 48 64; do
        check "a timing line is written at (0, $band)" test "$(convert shot.png -crop "640x16+0+$band" +repage -threshold 80% -format '%[fx:mean*w*h]' info:)" -gt 100
    done
fi
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool keydown Right 2>/dev/null
sleep 0.6
xdotool keyup Right 2>/dev/null
sleep 0.4
screenshot "$window" moved.png
moved="$(green_left moved.png 250)"
check "holding Right moves the square right (now at ${moved:-none})" test "${moved:-0}" -gt 320
xvfb_press_key "$window" Escape
xvfb_wait_exit "$pid" 30
status="$EXIT_STATUS"
pid=""
check "Escape ends the program with exit code 0 (got $status)" test "$status" = 0
check "the log holds the start lines in order" log_in_order \
    "システムの情報を出力します" \
    "ＯＳ  Windows ( Build " \
    "ソフトの二重起動検査... 二重起動はされていませんでした" \
    "ウインドウクラスを登録します... 登録に成功しました" \
    "ウインドウの作成に成功しました" \
    "入力関連の初期化をしました" \
    "文字コードバッファの初期化を行います... 完了しました" \
    "ウインドウを閉じようとしています" \
    "ソフトを終了する準備が整いました"
# Frames per second: the timing record's frames over its span.
if [[ -s timing.csv ]]; then
    awk -F, 'NR == 2 { first = $2; n0 = $1 } NR > 1 { last = $2; n = $1 }
        END { if (last > first) printf "frames per second (%s): %.1f over %d frames\n", "'"$render"'", (n - n0) * 1000 / (last - first), n - n0 }' timing.csv
fi
echo "$passed passed, $failed failed"
[[ "$failed" -eq 0 ]]
