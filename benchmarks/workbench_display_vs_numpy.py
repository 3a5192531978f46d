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
import struct
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import peer_timing  # noqa: E402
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
    opts, args = peer_timing.options(sys.argv[1:], runs=3, mb=1024)
    megabytes = opts.mb
    build = peer_timing.build_dir(args)
    bench = peer_timing.bench_program(build, "workbench_display_bench")
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "bench.pd")
        frames = write_file(path, megabytes)
        # What the last display run read, for numpy to read the same samples.
        shown = {}

        def display_run():
            out = subprocess.run([bench, path], capture_output=True, text=True, check=True).stdout
            overview, points, ms = {}, {}, None
            for line in out.splitlines():
                f = line.split()
                if f[0] == "display":
                    ms = float(f[1])
                    shown.update(fpp=int(f[5]), step=int(f[7]), count_points=int(f[9]))
                elif f[0] == "overview":
                    overview[int(f[1])] = float(f[2])
                elif f[0] == "point":
                    points[(int(f[1]), int(f[2]))] = float(f[3])
            shown.update(overview=overview, points=points)
            return ms

        def numpy_run():
            fpp = shown["fpp"]
            (ov, pl), ms = peer_timing.timed(
                lambda: numpy_read(path, fpp, frames // fpp, shown["step"], shown["count_points"]))
            for pixel, value in shown["overview"].items():
                if ov[pixel] != value:
                    sys.exit("overview pixel %d: %r against numpy's %r" % (pixel, value, ov[pixel]))
            for (p, c), value in shown["points"].items():
                if pl[p, c] != value:
                    sys.exit("point %d channel %d: %r against numpy's %r" % (p, c, value, pl[p, c]))
            return ms

        ours, theirs = peer_timing.alternate(opts.runs, display_run, numpy_run)
    o, n = peer_timing.median(ours), peer_timing.median(theirs)
    print("file        %d MB, %d channels, %d frames" % (megabytes, CHANNELS, frames))
    peer_timing.peer_row("numpy", n, width=11)
    return 0 if peer_timing.ratio_row("display", o, n, "numpy", 1.5, width=11) else 1


if __name__ == "__main__":
    sys.exit(main())
