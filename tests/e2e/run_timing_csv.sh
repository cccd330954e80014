#!/usr/bin/env bash
# End-to-end: MovieTimingTest plays the generated op.ogv (with its sound, on the null audio output) on the headless
# window for a few seconds with --timing-csv. The CSV must hold one line per frame with the header the tools read,
# times that move forward (no loop happens this early), tell values that are frame times of a 30 fps movie, and
# differences that are the differences of its columns; the log must show the movie opened.
# Usage: run_timing_csv.sh PROGRAM OP_OGV
set -uo pipefail
program="$1"
movie="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$movie" "$work/op.ogv"
cd "$work"
ZBLIB_WINDOW=headless ZBLIB_AUDIO=null "$program" --timing-csv timing.csv &
pid=$!
sleep 4
kill -TERM "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
if iconv -f CP932 -t UTF-8 Log.txt | grep -qF "ムービーファイルオープン処理時にエラーが発生しました"; then
    echo "FAILED: the movie did not open"
    exit 1
fi
python3 - timing.csv <<'PY'
import csv, sys
rows = list(csv.reader(open(sys.argv[1])))
header = rows[0]
expected = ["frame", "elapsed_ms", "tell_ms", "last_update_ms", "elapsed_minus_tell_ms", "elapsed_minus_last_ms",
            "presented_tick_ms"]
assert header == expected, f"header {header}"
data = [list(map(int, r)) for r in rows[1:] if len(r) == 7]
assert len(data) >= 30, f"only {len(data)} frames"
frame_times = {f * 1000 // 30 for f in range(600)}
for previous, row in zip(data, data[1:]):
    assert row[0] == previous[0] + 1, f"frame numbers {previous[0]} then {row[0]}"
    assert row[1] >= previous[1] and row[2] >= previous[2] and row[3] >= previous[3], f"went backwards at {row}"
for row in data:
    assert row[2] in frame_times, f"tell {row[2]} is not a frame time"
    assert row[4] == row[1] - row[2] and row[5] == row[1] - row[3], f"differences of {row}"
# The tick at presentation is the tick at the start plus the elapsed time and the frame's drawing.
start = min((r[6] - r[1]) % (1 << 31) for r in data)
late = [r for r in data if (r[6] - r[1]) % (1 << 31) - start > 500]
assert not late, f"presented ticks that are not the start tick plus the elapsed time: {late[:3]}"
assert data[-1][2] > 1000, f"the movie did not play: tell {data[-1][2]} after {data[-1][1]} ms"
print(f"ok: {len(data)} frames, last tell {data[-1][2]} ms at {data[-1][1]} ms")
PY
