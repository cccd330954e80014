# Helpers for running the library's program on a virtual X server (Xvfb), sourced by tools/run.sh and the
# end-to-end test. Each Xvfb picks a free display number itself (-displayfd), so parallel runs never collide.

# xvfb_start: starts Xvfb, sets DISPLAY and XVFB_PID; returns non-zero when it does not come up.
xvfb_start() {
    local fifo
    fifo="$(mktemp -u)"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    local number=""
    read -r -t 20 number <"$fifo" || true
    rm -f "$fifo"
    if [[ -z "$number" ]]; then
        kill "$XVFB_PID" 2>/dev/null
        return 1
    fi
    export DISPLAY=":$number"
    unset WAYLAND_DISPLAY
}

xvfb_stop() {
    [[ -n "${XVFB_PID:-}" ]] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
}

# xvfb_wait_window NAME SECONDS: prints the id of the first window with exactly this name once it is mapped.
xvfb_wait_window() {
    local name="$1" seconds="$2" id=""
    for ((i = 0; i < seconds * 10; i++)); do
        id="$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n 1)"
        [[ -n "$id" ]] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# xvfb_wait_exit PID SECONDS: waits for the process (a child of this shell: call it directly, not inside
# $(...)) to end and sets EXIT_STATUS to its exit code, or to "timeout".
xvfb_wait_exit() {
    local pid="$1" seconds="$2"
    EXIT_STATUS=timeout
    for ((i = 0; i < seconds * 10; i++)); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            EXIT_STATUS=$?
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# xvfb_wait_log FOLDER TEXT SECONDS: waits until FOLDER/Log.txt (Shift-JIS) holds TEXT (UTF-8).
xvfb_wait_log() {
    local folder="$1" text="$2" seconds="$3"
    for ((i = 0; i < seconds * 10; i++)); do
        iconv -f CP932 -t UTF-8 "$folder/Log.txt" 2>/dev/null | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    return 1
}

# xvfb_press_key WINDOW KEY: focuses the window and holds the key for a moment, as a person does: the program
# reads the key state once a frame, so a press and release sent back to back may fall between two reads.
xvfb_press_key() {
    xdotool windowfocus --sync "$1" 2>/dev/null
    xdotool keydown "$2" 2>/dev/null
    sleep 0.3
    xdotool keyup "$2" 2>/dev/null
}
