#!/usr/bin/env bash
# End-to-end test of MovieTimingTest's real SDL2 window on a virtual X server of its own (Xvfb), driven with
# xdotool as a person would: the window is titled "DoRiz" with a 640 x 480 client area; a second instance
# refuses to start with the double-start line in its log; Escape ends the program with exit code 0; the close
# box (a WM_DELETE_WINDOW request) ends it with exit code 0; the log holds the window and input lines in order;
# the green square stands at (320, 240) and holding Right moves it right. A program written against the public
# header alone draws a PNG made by ImageMagick, and the window shows the file's pixels.
# Usage: run_e2e.sh PROGRAM SEND_CLOSE_REQUEST PUBLIC_HEADER_DRAW
set -uo pipefail
program="$1"
close_request="$2"
public_header_draw="$3"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../tools/xvfb-lib.sh"

export ZBLIB_WINDOW=sdl ZBLIB_RENDER=software
unset SDL_VIDEODRIVER SDL_AUDIODRIVER
work="$(mktemp -d)"
children=()
cleanup() {
    for pid in "${children[@]}"; do kill "$pid" 2>/dev/null; done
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
utf8_log() { iconv -f CP932 -t UTF-8 "$1/Log.txt" 2>/dev/null; }
log_has() { utf8_log "$1" | grep -qF -- "$2"; }
# log_in_order FOLDER LINE... : each text appears on a later line than the one before.
log_in_order() {
    local folder="$1"
    shift
    utf8_log "$folder" | awk -v wanted="$(printf '%s\n' "$@")" '
        BEGIN { n = split(wanted, w, "\n"); i = 1 }
        i <= n && index($0, w[i]) { i++ }
        END { if (i <= n) { print "  not found in order: " w[i] > "/dev/stderr"; exit 1 } }'
}
# screenshot WINDOW FILE: the window's client area as a PNG.
screenshot() { xwd -silent -id "$1" | convert xwd:- "$2"; }
# pixel_at FILE X Y: the pixel as #RRGGBB.
pixel_at() { convert "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -n 1; }
# green_left FILE Y: the first x of the row that is pure green, or nothing.
green_left() {
    convert "$1" -crop "640x1+0+$2" +repage -depth 8 txt:- | awk -F'[,:]' '/#00FF00/ { print $1; exit }'
}
start_program() {  # start_program FOLDER: runs the program there in the background, sets program_pid
    mkdir -p "$1"
    (cd "$1" && exec "$program") &
    program_pid=$!
    children+=("$program_pid")
}

xvfb_start || { echo "FAILED: Xvfb did not start"; exit 1; }
echo "Xvfb on $DISPLAY"

# Escape, with a second instance refused while the first runs.
start_program "$work/first"
window="$(xvfb_wait_window DoRiz 30)"
check "the window appears" test -n "$window"
if [[ -n "$window" ]]; then
    check "its title is DoRiz" test "$(xdotool getwindowname "$window")" = "DoRiz"
    check "its client area is 640 x 480" bash -c "xdotool getwindowgeometry '$window' | grep -q 'Geometry: 640x480'"

    mkdir -p "$work/second"
    (cd "$work/second" && timeout 60 "$program")
    second=$?
    check "a second instance fails to start (exit code 255)" test "$second" = 255
    check "and logs the double start" log_has "$work/second" "ソフトの二重起動検査... 二重起動されています、ソフトを終了します"

    # Escape is read in the frame loop, which runs once the start has ended.
    check "the start completes" xvfb_wait_log "$work/first" "文字コードバッファの初期化を行います... 完了しました" 30
    sleep 1
    screenshot "$window" "$work/square.png"
    check "the green square stands at (320, 240)" \
        test "$(pixel_at "$work/square.png" 320 240)$(pixel_at "$work/square.png" 351 271)" = "#00FF00#00FF00"
    check "and nothing green lies left of it" test "$(green_left "$work/square.png" 250)" = 320
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool keydown Right 2>/dev/null
    sleep 0.5
    xdotool keyup Right 2>/dev/null
    sleep 0.3
    screenshot "$window" "$work/moved.png"
    moved="$(green_left "$work/moved.png" 250)"
    check "holding Right moves the square right (now at ${moved:-none})" test "${moved:-0}" -gt 320
    check "by whole steps of 4 pixels" test $(( (${moved:-1} - 320) % 4 )) = 0
    xvfb_press_key "$window" Escape
fi
xvfb_wait_exit "$program_pid" 30
check "Escape ends the program with exit code 0 (got $EXIT_STATUS)" test "$EXIT_STATUS" = 0
check "the log holds the window and input lines in order" log_in_order "$work/first" \
    "タイマーの精度を検査します" \
    "精度結果 更新回数 マルチメディアタイマー：" \
    "ソフトの二重起動検査... 二重起動はされていませんでした" \
    "ウインドウクラスを登録します... 登録に成功しました" \
    "ウインドウモード起動用のウインドウを作成します" \
    "ウインドウの作成に成功しました" \
    "ＩＭＥを無効にしました" \
    "DirectInput関係初期化処理" \
    "DirectInput を使用しません。" \
    "入力関連の初期化をしました" \
    "入力関連の終了処理... 完了" \
    "ウインドウを閉じようとしています" \
    "ウインドウが破棄されようとしています" \
    "ソフトを終了する準備が整いました"

# The close box.
start_program "$work/third"
window="$(xvfb_wait_window DoRiz 30)"
check "the window appears again" test -n "$window"
[[ -n "$window" ]] && "$close_request" "$window"
xvfb_wait_exit "$program_pid" 30
check "closing the window ends the program with exit code 0 (got $EXIT_STATUS)" test "$EXIT_STATUS" = 0
check "the close is logged" log_has "$work/third" "ウインドウを閉じようとしています"

# The program that knows only the public header, drawing a picture ImageMagick made.
mkdir -p "$work/public"
convert -size 64x32 xc: -sparse-color bilinear '0,0 red 63,0 yellow 0,31 blue 63,31 lime' PNG24:"$work/public/picture.png"
(cd "$work/public" && exec "$public_header_draw") &
program_pid=$!
children+=("$program_pid")
window="$(xvfb_wait_window PublicHeaderDraw 30)"
check "the public-header program's window appears" test -n "$window"
if [[ -n "$window" ]]; then
    xvfb_wait_log "$work/public" "文字コードバッファの初期化を行います... 完了しました" 30
    sleep 1
    screenshot "$window" "$work/public/shot.png"
    convert "$work/public/shot.png" -crop 64x32+100+60 +repage PNG24:"$work/public/drawn.png"
    differing="$(compare -metric AE "$work/public/picture.png" "$work/public/drawn.png" null: 2>&1)"
    check "it shows the PNG's pixels at (100, 60) (differing pixels: $differing)" test "$differing" = 0
    xvfb_press_key "$window" Escape
fi
xvfb_wait_exit "$program_pid" 30
check "and ends with exit code 0 (got $EXIT_STATUS)" test "$EXIT_STATUS" = 0

echo "$passed passed, $failed failed"
[[ "$failed" -eq 0 ]]
