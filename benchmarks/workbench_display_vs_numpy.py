#!/usr/bin/env python3
"""The workbench display's reading of a whole file against numpy.memmap.

    python3 benchmarks/workbench_display_vs_numpy.py [build-dir] [--runs N] [--mb SIZE]

Writes a version 8 signal file (int32 samples, 8 channels) of SIZE megabytes
(default 1024) into a temporary folder, then runs, alternately and N times
each (default 3), the workbench_display_bench program (the overview of a
1200-pixel window plus a full-range plot) and numpy in this process
(`numpy.memmap` with strided indexing of the same samples). Checks that both
read the same values at the first and last overview pixel and plotted point,
prints the medians and the ratio with the goal (at most 1.5 times numpy's
time), and deletes the file. Needs numpy (Debian: python3-numpy).
"""
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
CHANNELS = 8
HEADER = struct.pack("<B8shii", 8, b"JEB-poly", 8, CHANNELS, 1000)


def write_file(path, megabytes):
    frames = megabytes * 1024 * 1024 // (4 * CHANNELS)
    chunk = 1 << 20
    with open(path, "wb") as f:
        f.write(HEADER)
        done = 0
        while done < frames:
            n = min(chunk, frames - done)
            base = np.arange(done, done + n, dtype=np.int64)[:, None]
            ((base * 7 + np.arange(CHANNELS) * 1000) % 100003).astype("<i4").tofile(f)
            done += n
    return frames


def numpy_read(path, fpp, count, step, points):
    data = np.memmap(path, dtype="<i4", mode="r", offset=len(HEADER)).reshape(-1, CHANNELS)
    overview = np.array(data[0:count * fpp:fpp, 0], dtype=np.float64)
    plotted = np.array(data[0:points * step:step, :], dtype=np.float64)
    return overview, plotted


def main():
    args = sys.argv[1:]
    runs, megabytes = 3, 1024
    for flag in ("--runs", "--mb"):
        if flag in args:
            i = args.index(flag)
            value = int(args[i + 1])
            del args[i:i + 2]
            if flag == "--runs":
                runs = value
            else:
                megabytes = value
    build = args[0] if args else os.path.join(os.path.dirname(HERE), "build")
    bench = os.path.join(build, "benchmarks", "workbench_display_bench")
    if not os.path.exists(bench):
        sys.exit("no %s: build with -DZORVO_BENCHMARKS=ON" % bench)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "bench.pd")
        frames = write_file(path, megabytes)
        ours, theirs = [], []
        for _ in range(runs):
            out = subprocess.run([bench, path], capture_output=True, text=True, check=True).stdout
            overview, points = {}, {}
            for line in out.splitlines():
                f = line.split()
                if f[0] == "display":
                    ours.append(float(f[1]))
                    fpp, step, count_points = int(f[5]), int(f[7]), int(f[9])
                elif f[0] == "overview":
                    overview[int(f[1])] = float(f[2])
                elif f[0] == "point":
                    points[(int(f[1]), int(f[2]))] = float(f[3])
            count = frames // fpp
            start = time.perf_counter()
            ov, pl = numpy_read(path, fpp, count, step, count_points)
            theirs.append((time.perf_counter() - start) * 1000)
            for pixel, value in overview.items():
                if ov[pixel] != value:
                    sys.exit("overview pixel %d: %r against numpy's %r" % (pixel, value, ov[pixel]))
            for (p, c), value in points.items():
                if pl[p, c] != value:
                    sys.exit("point %d channel %d: %r against numpy's %r" % (p, c, value, pl[p, c]))
    o, n = statistics.median(ours), statistics.median(theirs)
    print("file        %d MB, %d channels, %d frames" % (megabytes, CHANNELS, frames))
    print("numpy       %8.1f ms" % n)
    print("display     %8.1f ms  %.2f x numpy  (goal <= 1.5)  %s" % (o, o / n, "ok" if o <= 1.5 * n else "MISSED"))
    return 0 if o <= 1.5 * n else 1


if __name__ == "__main__":
    sys.exit(main())
