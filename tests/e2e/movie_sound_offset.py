#!/usr/bin/env python3
"""How far op.ogv's sound trails its picture on a PulseAudio sink.

    movie_sound_offset.py record OUT.raw OUT.stamps [parec arguments...]
        Runs parec (raw s16le mono 44.1 kHz on stdout) until killed, writing the samples to OUT.raw and, per
        chunk read, "monotonic_ns frames_so_far" to OUT.stamps.
    movie_sound_offset.py measure OUT.raw OUT.stamps TIMING.csv [PLOT.png]
        Finds the movie's clicks (a 2 kHz burst at every whole second of its sound) in the recording, and the
        frame of every whole second in the program's timing CSV (its presented_tick_ms), and prints each
        click's time less its frame's, their mean and spread.

The recording's clock: a chunk arrives at least as late as its last sample was played, so the sample times
are a line laid under the earliest arrivals (in each second of the recording) against the sample count.
"""
import array
import csv
import os
import signal
import subprocess
import sys
import time

RATE = 44100


def record(raw_path, stamps_path, parec_args):
    process = subprocess.Popen(["parec", "--raw", "--format=s16le", f"--rate={RATE}", "--channels=1"] + parec_args,
                               stdout=subprocess.PIPE, bufsize=0)
    signal.signal(signal.SIGTERM, lambda *_: process.terminate())
    frames = 0
    with open(raw_path, "wb") as raw, open(stamps_path, "w") as stamps:
        while True:
            chunk = process.stdout.read(4096)
            if not chunk:
                break
            now = time.monotonic_ns()
            raw.write(chunk)
            frames += len(chunk) // 2
            stamps.write(f"{now} {frames}\n")
    process.wait()


def sample_clock(stamps_path):
    """(ms of sample 0, ms per sample) on the monotonic clock: a line through the earliest arrival of each second."""
    rows = [tuple(map(int, line.split())) for line in open(stamps_path)]
    earliest = {}
    for now, frames in rows:
        second = frames // RATE
        start = now / 1e6 - frames * 1000.0 / RATE
        if second not in earliest or start < earliest[second][1]:
            earliest[second] = (frames, start)
    points = [(frames, start + frames * 1000.0 / RATE) for frames, start in earliest.values()]
    if len(points) < 2:
        frames, at = points[0]
        return at - frames * 1000.0 / RATE, 1000.0 / RATE
    count = len(points)
    mean_x = sum(p[0] for p in points) / count
    mean_y = sum(p[1] for p in points) / count
    slope = sum((p[0] - mean_x) * (p[1] - mean_y) for p in points) / sum((p[0] - mean_x) ** 2 for p in points)
    # The line is laid on the lowest of the points, so that it stays an earliest arrival throughout.
    lift = min(p[1] - (mean_y + slope * (p[0] - mean_x)) for p in points)
    return mean_y + lift - slope * mean_x, slope


def click_times(raw_path, clock):
    samples = array.array("h")
    with open(raw_path, "rb") as raw:
        samples.frombytes(raw.read())
    # The tone stays below 0.1 of full scale; a click's first half wave passes 0.3 within a few samples of its
    # start. After a click, wait half a second before looking for the next.
    threshold = int(0.3 * 32767)
    times, index = [], 0
    while index < len(samples):
        if abs(samples[index]) >= threshold:
            # The burst (0.6 of full scale at 2 kHz) passes 0.3 a twelfth of its period after it starts.
            times.append(clock[0] + (index - RATE / 24000.0) * clock[1])
            index += RATE // 2
        else:
            index += 1
    return times


def second_frames(csv_path):
    """Presented ticks (ms, unwrapped onto the recording's monotonic clock) of the frames at whole seconds."""
    rows = [r for r in csv.DictReader(open(csv_path)) if r.get("presented_tick_ms")]
    times, previous_tell = [], None
    for row in rows:
        tell = int(row["tell_ms"])
        # The first frame waits at 0 for the sound to start: only a frame that moves into a second counts.
        crossed = previous_tell is not None and (tell // 1000 != previous_tell // 1000 or tell < previous_tell)
        if crossed and tell % 1000 < 34:
            times.append((int(row["presented_tick_ms"]), tell))
        previous_tell = tell
    return times


def plot(offsets, mean, out):
    """Each second's offset over the run, drawn with ImageMagick."""
    width, height, left, right, top, bottom = 1000, 360, 70, 20, 40, 45
    first, end = offsets[0][0], max(offsets[-1][0] - offsets[0][0], 1)
    values = [o[2] for o in offsets]
    low, high = min(min(values), -20) // 10 * 10, max(max(values), 20) // 10 * 10 + 10

    def x(ms):
        return left + (width - left - right) * ms / end

    def y(v):
        return top + (height - top - bottom) * (high - v) / (high - low)

    font = subprocess.run(["fc-match", "-f", "%{file}", "sans"], capture_output=True, text=True).stdout.strip()
    mvg = [f"viewbox 0 0 {width} {height}", "fill white", f"rectangle 0,0 {width},{height}", "stroke gray85"]
    for v in range(int(low), int(high) + 1, 10):
        mvg.append(f"line {left},{y(v):.1f} {width - right},{y(v):.1f}")
    mvg += ["stroke black", f"line {left},{y(0):.1f} {width - right},{y(0):.1f}",
            f"line {left},{top} {left},{height - bottom}",
            "stroke #d04020", f"line {left},{y(mean):.1f} {width - right},{y(mean):.1f}", "stroke none",
            "fill #1f5fbf"]
    for presented, _, value in offsets:
        mvg.append(f"circle {x(presented - first):.1f},{y(value):.1f} {x(presented - first) + 2:.1f},{y(value):.1f}")
    mvg += ["fill black", f"font '{font}'", "font-size 14"]
    for v in range(int(low), int(high) + 1, 10):
        mvg.append(f"text 10,{y(v) + 5:.1f} '{v} ms'")
    step = 20000 if end > 60000 else 5000
    for ms in range(0, int(end) + 1, step):
        mvg.append(f"text {x(ms) - 10:.1f},{height - bottom + 20} '{ms // 1000} s'")
    mvg += ["fill #1f5fbf", f"text {left + 10},25 'click heard - frame of its second presented, per second'",
            "fill #d04020", f"text {left + 480},25 'mean {mean:.1f} ms'"]
    subprocess.run(["convert", "mvg:-", out], input="\n".join(mvg).encode(), check=True)


def measure(raw_path, stamps_path, csv_path, plot_path=None):
    clock = sample_clock(stamps_path)
    start_ms = clock[0]
    clicks = click_times(raw_path, clock)
    print(f"recording: sample 0 at {start_ms:.1f} ms, {clock[1] * RATE:.4f} ms per {RATE} samples")
    # The tick counter is the monotonic clock in ms, kept to 31 bits: lay it on the recording's clock.
    base = int(start_ms) - int(start_ms) % (1 << 31)
    frames = [(base + tick + ((1 << 31) if tick < int(start_ms) % (1 << 31) - (1 << 30) else 0), tell)
              for tick, tell in second_frames(csv_path)]
    offsets = []
    for presented, tell in frames:
        # The click of the same second: the nearest one, within half a second.
        near = [c for c in clicks if abs(c - presented) < 500]
        if near:
            click = min(near, key=lambda c: abs(c - presented))
            offsets.append((presented, tell, click - presented))
    if not offsets:
        print(f"FAILED: no click matched a frame ({len(clicks)} clicks, {len(frames)} whole-second frames)")
        return None
    values = [o[2] for o in offsets]
    mean = sum(values) / len(values)
    spread = (sum((v - mean) ** 2 for v in values) / len(values)) ** 0.5
    print(f"clicks found: {len(clicks)}, whole-second frames: {len(frames)}, matched: {len(offsets)}")
    print(f"sound - picture: mean {mean:.1f} ms, standard deviation {spread:.1f} ms, "
          f"min {min(values):.1f} ms, max {max(values):.1f} ms")
    span = (offsets[-1][0] - offsets[0][0]) / 1000.0
    print(f"over {span:.1f} s of the run")
    if plot_path:
        plot(offsets, mean, plot_path)
    return mean, spread, values


if __name__ == "__main__":
    if len(sys.argv) >= 4 and sys.argv[1] == "record":
        record(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif len(sys.argv) >= 5 and sys.argv[1] == "measure":
        result = measure(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5] if len(sys.argv) > 5 else None)
        bound = float(os.environ.get("OFFSET_BOUND_MS", "0") or 0)
        if result is None:
            sys.exit(1)
        mean, spread, values = result
        if bound and (abs(mean) > bound or max(abs(v) for v in values) > bound):
            print(f"FAILED: an offset beyond {bound} ms")
            sys.exit(1)
    else:
        print(__doc__)
        sys.exit(2)
