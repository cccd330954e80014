#!/usr/bin/env python3
"""Summarises and plots MovieTimingTest --timing-csv output.

    plot-timing.py TIMING.csv [OUT.png]

Prints how closely the movie clock followed the tick counter: the share of frames with |elapsed - tell| at most
one frame period (33 ms), the drift (mean of elapsed - tell over the last minute against the first minute), and
the times the clock went backwards other than at the loop. A looping movie's tell and last-update times start again
at every loop while the elapsed time does not, so both differences are taken less the loops completed so far
times the movie's length (its frames times the frame period). With OUT.png it draws both over time with
ImageMagick (convert).
"""
import csv
import subprocess
import sys

FRAME_MS = 33


def read(path):
    rows = []
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            try:
                rows.append({k: int(v) for k, v in row.items()})
            except (TypeError, ValueError):
                pass  # a last line cut short by a killed program
    return rows


def remove_loops(rows):
    """Adds the differences less the completed loops: elapsed_minus_tell and elapsed_minus_last."""
    # Tell values are frame times truncated to whole milliseconds: the rate they imply, snapped to the usual
    # rates, gives the frame period, and the frames seen times that period the movie's length.
    times = sorted({r["tell_ms"] for r in rows})
    if len(times) < 2:
        return FRAME_MS
    rate = (len(times) - 1) * 1000 / times[-1]
    for usual in (24000 / 1001, 24, 25, 30000 / 1001, 30, 50, 60000 / 1001, 60):
        if abs(rate - usual) < usual * 0.001:
            rate = usual
    length = round(len(times) * 1000 / rate)
    tell_loops = last_loops = 0
    for i, r in enumerate(rows):
        if i and r["tell_ms"] < rows[i - 1]["tell_ms"] - length // 2:
            tell_loops += 1
        if i and r["last_update_ms"] < rows[i - 1]["last_update_ms"] - length // 2:
            last_loops += 1
        r["elapsed_minus_tell"] = r["elapsed_minus_tell_ms"] - tell_loops * length
        r["elapsed_minus_last"] = r["elapsed_minus_last_ms"] - last_loops * length
    return length


def summarise(rows):
    if not rows:
        return "no frames recorded"
    length = remove_loops(rows)
    within = sum(1 for r in rows if abs(r["elapsed_minus_tell"]) <= FRAME_MS)
    first = [r["elapsed_minus_tell"] for r in rows if r["elapsed_ms"] < 60000]
    end = rows[-1]["elapsed_ms"]
    last = [r["elapsed_minus_tell"] for r in rows if r["elapsed_ms"] >= end - 60000]
    # The movie loops: tell falls back to near 0 once per loop. Anything else that goes backwards is a fault.
    backwards = loops = 0
    for a, b in zip(rows, rows[1:]):
        if b["tell_ms"] < a["tell_ms"]:
            if b["tell_ms"] < 1000 and a["tell_ms"] > 5000:
                loops += 1
            else:
                backwards += 1
    worst = max(rows, key=lambda r: abs(r["elapsed_minus_tell"]))
    ordered = sorted(r["elapsed_minus_tell"] for r in rows)
    lines = [
        f"frames drawn: {len(rows)} over {end / 1000:.1f} s ({len(rows) * 1000 / max(end, 1):.1f} per second)",
        f"movie length {length} ms; differences below are less the loops completed",
        f"|elapsed - tell| <= {FRAME_MS} ms: {within / len(rows) * 100:.2f}% of frames "
        f"(worst {worst['elapsed_minus_tell']} ms at frame {worst['frame']}; "
        f"1st/50th/99th percentile {ordered[len(ordered) // 100]}/{ordered[len(ordered) // 2]}/"
        f"{ordered[len(ordered) * 99 // 100]} ms)",
        f"elapsed - tell, mean: first minute {sum(first) / max(len(first), 1):.2f} ms, "
        f"last minute {sum(last) / max(len(last), 1):.2f} ms, "
        f"drift {sum(last) / max(len(last), 1) - sum(first) / max(len(first), 1):+.2f} ms",
        f"elapsed - last update: min {min(r['elapsed_minus_last'] for r in rows)} ms, "
        f"max {max(r['elapsed_minus_last'] for r in rows)} ms",
        f"loops: {loops}; clock went backwards elsewhere: {backwards} times",
    ]
    return "\n".join(lines)


def font_file():
    found = subprocess.run(["fc-match", "-f", "%{file}", "sans"], capture_output=True, text=True)
    return found.stdout.strip()


def plot(rows, out):
    width, height, left, right, top, bottom = 1200, 500, 70, 20, 40, 50
    end = max(rows[-1]["elapsed_ms"], 1)
    values = [r["elapsed_minus_tell"] for r in rows] + [r["elapsed_minus_last"] for r in rows]
    low, high = min(min(values), -10), max(max(values), 50)

    def x(ms):
        return left + (width - left - right) * ms / end

    def y(v):
        return top + (height - top - bottom) * (high - v) / (high - low)

    def polyline(key):
        # One point per pixel column is enough to see the shape; keep the extremes of each column.
        columns = {}
        for r in rows:
            c = int(x(r["elapsed_ms"]))
            lo, hi = columns.get(c, (r[key], r[key]))
            columns[c] = (min(lo, r[key]), max(hi, r[key]))
        points = []
        for c in sorted(columns):
            lo, hi = columns[c]
            points += [f"{c},{y(hi):.1f}", f"{c},{y(lo):.1f}"]
        return " ".join(points)

    mvg = [f"viewbox 0 0 {width} {height}", "fill white", f"rectangle 0,0 {width},{height}",
           "stroke gray80", "stroke-width 1"]
    for v in range(int(low // 10 * 10), int(high) + 1, 10):
        mvg.append(f"line {left},{y(v):.1f} {width - right},{y(v):.1f}")
    mvg += ["stroke black", f"line {left},{y(0):.1f} {width - right},{y(0):.1f}",
            f"line {left},{top} {left},{height - bottom}", "stroke gray50",
            f"line {left},{y(FRAME_MS):.1f} {width - right},{y(FRAME_MS):.1f}",
            "fill none", "stroke #1f5fbf", f"polyline {polyline('elapsed_minus_tell')}",
            "stroke #d04020", f"polyline {polyline('elapsed_minus_last')}",
            "stroke none", "fill black", f"font '{font_file()}'", "font-size 14"]
    for v in range(int(low // 10 * 10), int(high) + 1, 10):
        mvg.append(f"text 10,{y(v) + 5:.1f} '{v} ms'")
    step = 60000 if end > 120000 else 10000
    for ms in range(0, end + 1, step):
        mvg.append(f"text {x(ms) - 10:.1f},{height - bottom + 20} '{ms // 1000} s'")
    mvg += ["fill #1f5fbf", f"text {left + 10},25 'elapsed - TellMovieToGraph'",
            "fill #d04020", f"text {left + 260},25 'elapsed - GetLastUpdateTimeMovieToGraph'",
            "fill gray40", f"text {left + 620},25 'grey line: one frame (33 ms)'"]
    subprocess.run(["convert", "mvg:-", out], input="\n".join(mvg).encode(), check=True)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    rows = read(sys.argv[1])
    print(summarise(rows))
    if len(sys.argv) > 2 and rows:
        plot(rows, sys.argv[2])
        print(f"plot: {sys.argv[2]}")


if __name__ == "__main__":
    main()
