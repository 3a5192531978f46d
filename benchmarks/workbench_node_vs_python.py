#!/usr/bin/env python3
"""A workbench node run in the program's Python against plain python3.

    python3 benchmarks/workbench_node_vs_python.py [build-dir] [--runs N] [--frames N]

Writes a version 8 signal file of 8 channels and N frames (default 2
million), then runs, alternately and `runs` times each (default 3), the
workbench_node_bench program (the generated node script through the embedded
engine: read, filtfilt, write) and the very same script in a fresh python3
(timed around its exec, imports included on both sides). Checks both outputs
are equal, prints the medians and the ratio with the goal (at most 1.2 times
python3's time). Needs numpy and scipy (python3-numpy, python3-scipy).
"""
import os
import statistics
import struct
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
MODULES = os.path.join(os.path.dirname(HERE), "resources", "python")
CHANNELS = 8

PLAIN = """import sys, time
sys.path.insert(0, sys.argv[1])
code = open(sys.argv[2]).read().replace(sys.argv[3], sys.argv[4])
t = time.perf_counter()
exec(compile(code, '<string>', 'exec'), {'__name__': '__main__'})
print('node %.3f' % ((time.perf_counter() - t) * 1000))
"""


def main():
    args = sys.argv[1:]
    runs, frames = 3, 2000000
    for flag in ("--runs", "--frames"):
        if flag in args:
            i = args.index(flag)
            value = int(args[i + 1])
            del args[i:i + 2]
            if flag == "--runs":
                runs = value
            else:
                frames = value
    build = args[0] if args else os.path.join(os.path.dirname(HERE), "build")
    bench = os.path.join(build, "benchmarks", "workbench_node_bench")
    if not os.path.exists(bench):
        sys.exit("no %s: build with -DZORVO_BENCHMARKS=ON" % bench)
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "input.c1")
        rng = np.random.default_rng(3)
        with open(src, "wb") as f:
            f.write(struct.pack("<B8shii", 8, b"JEB-poly", 8, CHANNELS, 1000))
            rng.integers(-30000, 30000, size=(frames, CHANNELS)).astype("<i4").tofile(f)
        ours, theirs = [], []
        out_ours, out_plain = os.path.join(tmp, "ours.pd"), os.path.join(tmp, "plain.pd")
        script = os.path.join(tmp, "node.py")
        for _ in range(runs):
            r = subprocess.run([bench, MODULES, src, out_ours, script], capture_output=True, text=True)
            if r.returncode != 0:
                sys.exit("workbench_node_bench failed:\n" + r.stderr)
            ours.append(float(r.stdout.split()[1]))
            r = subprocess.run([sys.executable, "-c", PLAIN, MODULES, script, out_ours, out_plain],
                               capture_output=True, text=True)
            if r.returncode != 0:
                sys.exit("python3 failed:\n" + r.stderr)
            theirs.append(float(r.stdout.split()[1]))
        if open(out_ours, "rb").read() != open(out_plain, "rb").read():
            sys.exit("the two runs wrote different files")
    o, n = statistics.median(ours), statistics.median(theirs)
    print("input       %d frames, %d channels" % (frames, CHANNELS))
    print("python3     %8.1f ms" % n)
    print("engine      %8.1f ms  %.2f x python3  (goal <= 1.2)  %s" % (o, o / n, "ok" if o <= 1.2 * n else "MISSED"))
    return 0 if o <= 1.2 * n else 1


if __name__ == "__main__":
    sys.exit(main())
