#!/usr/bin/env bash
# End-to-end on a real audio server: a PulseAudio server of its own (a null sink and its native socket, in a
# temporary folder), MovieTimingTest playing the generated op.ogv on the headless window with SDL2's pulseaudio
# driver and --timing-csv, and parec recording the sink's monitor. The clicks at op.ogv's whole seconds, found in
# the recording, are compared with the times the frames of those seconds were presented; the mean offset and every
# offset must stay within BOUND ms (a broken clock is off by far more).
# Usage: run_movie_pulse.sh PROGRAM OP_OGV [SECONDS [BOUND [OUT]]]   (OUT keeps the recording, the CSV and a plot)
set -uo pipefail
program="$(realpath "$1")"  # the run happens in a folder of its own
movie="$(realpath "$2")"
seconds="${3:-8}"
bound="${4:-100}"
out="${5:-}"
[[ -n "$out" ]] && out="$(realpath -m "$out")"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
cleanup() {
    [[ -n "${program_pid:-}" ]] && kill "$program_pid" 2>/dev/null
    [[ -n "${recorder_pid:-}" ]] && kill "$recorder_pid" 2>/dev/null
    [[ -n "${server_pid:-}" ]] && kill "$server_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cp "$movie" "$work/op.ogv"
cd "$work"
for tool in pulseaudio parec pactl; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed"; exit 1; }
done

# The server: no configuration files, no autospawn, anonymous clients on its own socket.
export HOME="$work" XDG_RUNTIME_DIR="$work" PULSE_SERVER="unix:$work/native"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes --log-target=file:"$work/pulse.log" \
    -L "module-null-sink sink_name=zbnull rate=44100 channels=2" \
    -L "module-native-protocol-unix socket=$work/native auth-anonymous=1" &
server_pid=$!
for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
done
pactl info >/dev/null 2>&1 || { echo "FAILED: the PulseAudio server did not start"; cat "$work/pulse.log"; exit 1; }

python3 "$here/movie_sound_offset.py" record "$work/monitor.raw" "$work/monitor.stamps" \
    --device=zbnull.monitor --latency-msec=2 &
recorder_pid=$!
sleep 1

# SDL keeps its own SIGTERM handler (a quit event nobody reads on the headless window) unless told not to.
ZBLIB_WINDOW=headless ZBLIB_AUDIO=sdl SDL_AUDIODRIVER=pulseaudio SDL_NO_SIGNAL_HANDLERS=1 \
    "$program" --timing-csv timing.csv 2> program.err &
program_pid=$!
sleep "$(( seconds / 2 ))"
# What the server says of its latencies half way through, for the record.
{ pactl list sinks; pactl list sink-inputs; pactl list source-outputs; } > server.txt 2>&1
sleep "$(( seconds - seconds / 2 ))"
kill -TERM "$program_pid" 2>/dev/null
for _ in $(seq 50); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
kill -KILL "$program_pid" 2>/dev/null
wait "$program_pid" 2>/dev/null
program_pid=
sleep 0.5
kill -TERM "$recorder_pid" 2>/dev/null
wait "$recorder_pid" 2>/dev/null
recorder_pid=

if iconv -f CP932 -t UTF-8 Log.txt | grep -qF "ムービーファイルオープン処理時にエラーが発生しました"; then
    echo "FAILED: the movie did not open"
    exit 1
fi
iconv -f CP932 -t UTF-8 Log.txt | grep -q "SDL2 pulseaudio" || { echo "FAILED: the sound did not play on PulseAudio"; \
    iconv -f CP932 -t UTF-8 Log.txt | grep -i -E "sdl|audio|サウンド" | head; exit 1; }
plot=""
if [[ -n "$out" ]]; then
    mkdir -p "$out"
    cp timing.csv monitor.raw monitor.stamps Log.txt server.txt program.err "$out/"
    plot="$out/offset.png"
fi
OFFSET_BOUND_MS="$bound" python3 "$here/movie_sound_offset.py" measure monitor.raw monitor.stamps timing.csv $plot
