#!/usr/bin/env python3
"""The time-series viewer's overview against numpy on the same recording.

    python3 benchmarks/voqel_overview_vs_numpy.py [build-dir] [--runs N] [--mb SIZE]

Writes a version 7 data file (32-bit samples, 16 channels, every channel
stored in every frame) of SIZE megabytes (default 1024) into a temporary
folder, then runs, alternately and N times each (default 3), the
voqel_overview_bench program (data header and the 1200-point overview) and
numpy in this process (`numpy.fromfile`, reshape, per-point minimum, maximum
and mean). Checks that both give the same minimum and maximum for the first
and last full point of every channel, prints the medians and the ratio with
the goal (the overview at most 1.5 times numpy's time), and deletes the file.
Needs numpy (Debian: python3-numpy).
"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import peer_timing  # noqa: E402
CHANNELS = 16
POINTS = 1200
HEADER = struct.pack("<9shhhd", b"\x08JEB-poly", 7, 100, CHANNELS, 1000.0)


def write_recording(path, megabytes):
    frames = megabytes * 1024 * 1024 // (4 * CHANNELS)
    rng = np.random.default_rng(7)
    chunk = 1 << 20  # frames per write
    with open(path, "wb") as f:
        f.write(HEADER)
        done = 0
        while done < frames:
            n = min(chunk, frames - done)
            base = np.arange(done, done + n, dtype=np.int64)[:, None] % 4096
            noise = rng.integers(-500, 500, size=(n, CHANNELS))
            (base * np.arange(1, CHANNELS + 1) % 8192 + noise).astype("<i4").tofile(f)
            done += n
    return frames


def numpy_overview(path):
    data = np.fromfile(path, dtype="<i4", offset=len(HEADER)).reshape(-1, CHANNELS)
    frames = data.shape[0]
    factor = frames // POINTS + 1
    full = min(frames // factor, POINTS)
    points = data[:full * factor].reshape(full, factor, CHANNELS)
    return points.min(axis=1), points.max(axis=1), points.mean(axis=1), factor


def main():
    opts, args = peer_timing.options(sys.argv[1:], runs=3, mb=1024)
    megabytes = opts.mb
    build = peer_timing.build_dir(args)
    bench = peer_timing.bench_program(build, "voqel_overview_bench")
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "bench.d1")
        frames = write_recording(path, megabytes)
        checks, factor, numpy_result = [], None, None

        def overview_run():
            nonlocal factor
            out = subprocess.run([bench, path], capture_output=True, text=True, check=True).stdout
            checks.clear()
            ms = None
            for line in out.splitlines():
                fields = line.split()
                if fields[0] == "overview":
                    ms = float(fields[1])
                    factor = int(fields[5])
                elif fields[0] == "check":
                    checks.append(tuple(int(x) for x in fields[1:]))
            return ms

        def numpy_run():
            nonlocal numpy_result
            numpy_result, ms = peer_timing.timed(lambda: numpy_overview(path))
            return ms

        ours, theirs = peer_timing.alternate(opts.runs, overview_run, numpy_run)
        lo, hi, mean, np_factor = numpy_result
        if factor != np_factor:
            sys.exit("frames per point differ: %d against numpy's %d" % (factor, np_factor))
        for c, p, cmin, cmax, cmean in checks:
            if (cmin, cmax) != (lo[p, c - 1], hi[p, c - 1]) or abs(cmean - mean[p, c - 1]) > 1:
                sys.exit("channel %d point %d: %d %d %d against numpy's %d %d %.2f"
                         % (c, p, cmin, cmax, cmean, lo[p, c - 1], hi[p, c - 1], mean[p, c - 1]))
    o, n = peer_timing.median(ours), peer_timing.median(theirs)
    print("file        %d MB, %d channels, %d frames, %d frames per point" % (megabytes, CHANNELS, frames, factor))
    peer_timing.peer_row("numpy", n, width=11)
    return 0 if peer_timing.ratio_row("overview", o, n, "numpy", 1.5, width=11) else 1


if __name__ == "__main__":
    sys.exit(main())
